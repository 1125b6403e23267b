# The rendering smoke test: bin/mimicry renders its start-up path for a few simulated seconds
# under Xvfb with Mesa's software renderer and writes a PNG; a second entry checks it is not blank.
# The sanitizer build does not look for leaks here: the display stack (D-Bus, Mesa) keeps a few
# allocations to the end of the process, in libraries without symbols to suppress them by.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  set(MIMICRY_SCREENSHOT ${CMAKE_BINARY_DIR}/screenshots/startup.png)
  add_test(NAME desktop_screenshot
    COMMAND sh -c "mkdir -p '${CMAKE_BINARY_DIR}/screenshots' && rm -f '${MIMICRY_SCREENSHOT}' && \
LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '${XVFB_RUN}' -a -s '-screen 0 1280x720x24' \
'$<TARGET_FILE:mimicry>' --screenshot '${MIMICRY_SCREENSHOT}' --seconds 6")
  set_tests_properties(desktop_screenshot PROPERTIES TIMEOUT 300 FIXTURES_SETUP mimicry_screenshot)
  add_test(NAME desktop_screenshot_not_blank COMMAND test_desktop --gtest_filter=ScreenshotFile.*)
  set_tests_properties(desktop_screenshot_not_blank PROPERTIES
    ENVIRONMENT MIMICRY_SCREENSHOT=${MIMICRY_SCREENSHOT} FIXTURES_REQUIRED mimicry_screenshot)
else()
  mimicry_missing_tool_test(desktop_screenshot xvfb-run)
endif()

# The first thing a player sees: the window opens on the main menu (its first scene is 0) and
# quick play leads from there into a map.
if(XVFB_RUN)
  set(MIMICRY_QUICKPLAY_DIR ${CMAKE_BINARY_DIR}/screenshots/quick-play)
  add_test(NAME desktop_quick_play
    COMMAND sh -c "rm -rf '${MIMICRY_QUICKPLAY_DIR}' && mkdir -p '${MIMICRY_QUICKPLAY_DIR}' && \
LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '${XVFB_RUN}' -a -s '-screen 0 1280x720x24' \
'$<TARGET_FILE:mimicry>' --quick-play --profile '${MIMICRY_QUICKPLAY_DIR}' --event-log '${MIMICRY_QUICKPLAY_DIR}/events.jsonl' \
--screenshot '${MIMICRY_QUICKPLAY_DIR}/game.png' --seconds 10 && \
head -n 1 '${MIMICRY_QUICKPLAY_DIR}/events.jsonl' | grep -q '\"event\":\"scene\",\"index\":0' && \
grep -q '\"event\":\"scene\",\"index\":[2-8]' '${MIMICRY_QUICKPLAY_DIR}/events.jsonl'")
  set_tests_properties(desktop_quick_play PROPERTIES TIMEOUT 300)
endif()

# Every state of a round as the window shows it: a quick two-round bot game in a real window
# pictures each state (a bot plays the window's player; only the frames leading up to a picture
# are drawn, so it stays quick under the sanitizers on a software renderer), and a second entry
# checks each picture for what a failed render looks like.
if(XVFB_RUN)
  set(MIMICRY_STATE_SHOTS ${CMAKE_BINARY_DIR}/screenshots/round-states)
  add_test(NAME desktop_screenshot_round_states
    COMMAND sh -c "rm -rf '${MIMICRY_STATE_SHOTS}' && mkdir -p '${MIMICRY_STATE_SHOTS}' && \
LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '${XVFB_RUN}' -a -s '-screen 0 1280x720x24' \
'$<TARGET_FILE:mimicry>' --map 2 --bots 3 --rounds 2 --seed 6 --timings 10,10,10,5 --exit-after-game \
--state-shots '${MIMICRY_STATE_SHOTS}' --profile '${MIMICRY_STATE_SHOTS}/profile'")
  set_tests_properties(desktop_screenshot_round_states PROPERTIES TIMEOUT 600 FIXTURES_SETUP mimicry_round_states)
  add_test(NAME desktop_screenshot_round_states_drawn COMMAND test_desktop --gtest_filter=TwoRoundBotGame/RoundStatePictures.*)
  set_tests_properties(desktop_screenshot_round_states_drawn PROPERTIES
    ENVIRONMENT MIMICRY_STATE_SHOTS=${MIMICRY_STATE_SHOTS} FIXTURES_REQUIRED mimicry_round_states)
  # The states before a game: quick play from the menu into a map that waits for players.
  set(MIMICRY_WAITING_SHOTS ${CMAKE_BINARY_DIR}/screenshots/waiting-states)
  add_test(NAME desktop_screenshot_waiting_states
    COMMAND sh -c "rm -rf '${MIMICRY_WAITING_SHOTS}' && mkdir -p '${MIMICRY_WAITING_SHOTS}' && \
LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '${XVFB_RUN}' -a -s '-screen 0 1280x720x24' \
'$<TARGET_FILE:mimicry>' --quick-play --seconds 14 --state-shots '${MIMICRY_WAITING_SHOTS}' \
--profile '${MIMICRY_WAITING_SHOTS}/profile'")
  set_tests_properties(desktop_screenshot_waiting_states PROPERTIES TIMEOUT 300 FIXTURES_SETUP mimicry_waiting_states)
  add_test(NAME desktop_screenshot_waiting_states_drawn COMMAND test_desktop --gtest_filter=QuickPlay/RoundStatePictures.*)
  set_tests_properties(desktop_screenshot_waiting_states_drawn PROPERTIES
    ENVIRONMENT MIMICRY_STATE_SHOTS=${MIMICRY_WAITING_SHOTS} FIXTURES_REQUIRED mimicry_waiting_states)
else()
  mimicry_missing_tool_test(desktop_screenshot_round_states xvfb-run)
endif()

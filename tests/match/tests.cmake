# Every map scene passes the map check of the match flow (placeholders are named, not failed).
add_test(NAME match.check_maps COMMAND $<TARGET_FILE:mimicry> --check-maps)
set_tests_properties(match.check_maps PROPERTIES TIMEOUT 120 FAIL_REGULAR_EXPRESSION "ERROR: ")

# The back-end's fuzz body: replayed over the kept corpus in every build, and a libFuzzer target
# when the compiler is clang (cmake -DCMAKE_CXX_COMPILER=clang++; run bin/fuzz_backend_token).
set(BACKEND_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/backend/fuzz)
add_executable(fuzz_backend_replay ${BACKEND_FUZZ_DIR}/token_fuzz.cc ${BACKEND_FUZZ_DIR}/replay_main.cc)
set_source_files_properties(${BACKEND_FUZZ_DIR}/token_fuzz.cc ${BACKEND_FUZZ_DIR}/replay_main.cc
  PROPERTIES LANGUAGE CXX)
target_link_libraries(fuzz_backend_replay PRIVATE mimicry_backend mimicry_link_engine)
add_test(NAME backend_fuzz_corpus COMMAND fuzz_backend_replay ${BACKEND_FUZZ_DIR}/corpus)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_backend_token ${BACKEND_FUZZ_DIR}/token_fuzz.cc)
  target_compile_options(fuzz_backend_token PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_backend_token PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_backend_token PRIVATE mimicry_backend mimicry_link_engine)
endif()

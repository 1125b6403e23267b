# The decoder's fuzz target runs for 60 s with the seed corpus; it needs clang (with libFuzzer).
find_program(MIMICRY_CLANGXX clang++)
if(MIMICRY_CLANGXX)
  add_test(NAME net_decoder_fuzz
    COMMAND bash ${CMAKE_SOURCE_DIR}/fuzz/run.sh ${CMAKE_BINARY_DIR}/fuzz 60)
  set_tests_properties(net_decoder_fuzz PROPERTIES TIMEOUT 900 FAIL_REGULAR_EXPRESSION "ERROR: |SUMMARY: ")
else()
  mimicry_missing_tool_test(net_decoder_fuzz clang++)
endif()

# The load tools' own pieces, read from bench/.
target_include_directories(test_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)

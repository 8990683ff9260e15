quarn_fuzzer(fuzz_xfdf SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xfdf.cpp DEPS quarn_xfdf quarn_testkit SEEDS forms
  NOT_WITH_CLANG "quarn_xfdf's field tree holds pairs of itself, which clang 16 refuses")

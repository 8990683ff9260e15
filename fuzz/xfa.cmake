quarn_fuzzer(fuzz_xfa SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xfa.cpp DEPS quarn_xfa quarn_testkit SEEDS xfa
  NOT_WITH_CLANG "it links quarn_xfdf, whose field tree holds pairs of itself, which clang 16 refuses")

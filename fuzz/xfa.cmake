quarn_fuzzer(fuzz_xfa SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xfa.cpp DEPS quarn_xfa quarn_testkit SEEDS xfa)

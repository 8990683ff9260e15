quarn_fuzzer(fuzz_xfdf SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xfdf.cpp DEPS quarn_xfdf quarn_testkit SEEDS forms)

quarn_fuzzer(fuzz_measure SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_measure.cpp DEPS quarn_measure SEEDS pdf)

quarn_fuzzer(fuzz_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_open.cpp DEPS quarn_cos SEEDS pdf)

quarn_fuzzer(fuzz_filters SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_filters.cpp DEPS quarn_filters SEEDS filters)

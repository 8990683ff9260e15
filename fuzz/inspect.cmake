quarn_fuzzer(fuzz_inspect SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_inspect.cpp DEPS quarn_render SEEDS pdf)

quarn_fuzzer(fuzz_scripts SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_scripts.cpp DEPS quarn_js quarn_forms SEEDS scripts)

quarn_fuzzer(fuzz_fonts SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_fonts.cpp DEPS quarn_fonts quarn_cos SEEDS fonts)

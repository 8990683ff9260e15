quarn_fuzzer(fuzz_print SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_print.cpp DEPS weft_print
  SEED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/print_seeds.py)

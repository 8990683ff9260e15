quarn_fuzzer(fuzz_print SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_print.cpp DEPS weft_print
  SEED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/print_seeds.py
  NOT_WITH_CLANG "weft_print's object type holds pairs of itself, which clang 16 refuses")

# weft_print's object type holds pairs and vectors of itself before it is
# complete, which g++ accepts and clang 16 refuses: with clang this target is
# left out (the debug build's g++ driver still runs it).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  quarn_fuzzer(fuzz_print SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_print.cpp DEPS weft_print
    SEED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/print_seeds.py)
endif()

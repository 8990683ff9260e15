quarn_fuzzer(fuzz_annot SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_annot.cpp DEPS quarn_annot SEEDS annot)

quarn_fuzzer(fuzz_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_pages.cpp
  DEPS quarn_edit quarn_a11y quarn_annot quarn_forms quarn_measure quarn_optimize quarn_organize quarn_redact SEEDS pdf)

quarn_fuzzer(fuzz_content SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_content.cpp DEPS quarn_content quarn_model
  SEED_MODE QUARN_CONTENT_SEEDS FROM fuzz_open)

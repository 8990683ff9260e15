quarn_fuzzer(fuzz_edit_isolation SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_edit_isolation.cpp DEPS quarn_edit SEEDS content)
quarn_fuzzer(fuzz_edit_backdrop SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_edit_backdrop.cpp DEPS quarn_edit SEEDS content)
quarn_fuzzer(fuzz_edit_vertical SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_edit_vertical.cpp DEPS quarn_edit SEEDS vertical)
quarn_fuzzer(fuzz_edit_backdrop_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_edit_backdrop_record.cpp DEPS quarn_edit
  SEED_MODE QUARN_EDIT_SEEDS)
quarn_fuzzer(fuzz_edit_added_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_edit_added_record.cpp DEPS quarn_edit
  SEED_MODE QUARN_EDIT_SEEDS)

quarn_fuzzer(fuzz_prefs SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_prefs.cpp DEPS quarn_desktop
  SEED_MODE QUARN_DESKTOP_SEEDS)
quarn_fuzzer(fuzz_ocr_project SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ocr_project.cpp DEPS quarn_desktop
  SEED_MODE QUARN_DESKTOP_SEEDS)
quarn_fuzzer(fuzz_control SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_control.cpp DEPS quarn_desktop quarn_platform SEEDS control)

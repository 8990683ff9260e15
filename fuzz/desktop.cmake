quarn_fuzzer(fuzz_prefs SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_prefs.cpp DEPS quarn_desktop
  SEED_MODE QUARN_DESKTOP_SEEDS
  NOT_WITH_CLANG "it links quarn_xfdf, whose field tree holds pairs of itself, which clang 16 refuses")
quarn_fuzzer(fuzz_ocr_project SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ocr_project.cpp DEPS quarn_desktop
  SEED_MODE QUARN_DESKTOP_SEEDS
  NOT_WITH_CLANG "it links quarn_xfdf, whose field tree holds pairs of itself, which clang 16 refuses")
quarn_fuzzer(fuzz_control SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_control.cpp DEPS quarn_desktop quarn_platform SEEDS control
  NOT_WITH_CLANG "it links quarn_xfdf, whose field tree holds pairs of itself, which clang 16 refuses")

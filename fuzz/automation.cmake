quarn_fuzzer(fuzz_mcp SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mcp.cpp DEPS quarn_automation SEEDS mcp
  NOT_WITH_CLANG "it links quarn_xfdf, whose field tree holds pairs of itself, which clang 16 refuses")

quarn_fuzzer(fuzz_mcp SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mcp.cpp DEPS quarn_automation SEEDS mcp)

quarn_fuzzer(fuzz_xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xml.cpp DEPS quarn_xml SEEDS xml)

quarn_fuzzer(fuzz_images SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_images.cpp DEPS quarn_create quarn_filters SEEDS images)

find_package(ZLIB REQUIRED)
quarn_bench(bench_filters SOURCES ${CMAKE_CURRENT_LIST_DIR}/filters_bench.cpp DEPS quarn_filters ZLIB::ZLIB)

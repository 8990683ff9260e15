quarn_bench(bench_cos SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cos_bench.cpp DEPS quarn_cos)

quarn_bench(bench_writers SOURCES ${CMAKE_CURRENT_LIST_DIR}/writers_bench.cpp DEPS quarn_cos)

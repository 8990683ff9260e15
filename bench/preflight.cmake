quarn_bench(bench_preflight SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/preflight_bench.cpp DEPS quarn_preflight quarn_compare quarn_cos)

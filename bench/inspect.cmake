quarn_bench(bench_inspect SOURCES ${CMAKE_CURRENT_LIST_DIR}/inspect_bench.cpp DEPS quarn_render)

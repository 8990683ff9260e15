quarn_bench(bench_measure SOURCES ${CMAKE_CURRENT_LIST_DIR}/measure_bench.cpp DEPS quarn_measure)

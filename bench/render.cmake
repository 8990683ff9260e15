# Page rendering: every page of a large real document on one thread, and the
# render pool with all its workers.
quarn_bench(bench_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp DEPS quarn_render)

# The render cache's share of a frame: planning and the queue of a long
# continuous document.
quarn_bench(bench_canvas_cache SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_cache_bench.cpp DEPS quarn_desktop)

# Whole-document passes of the inspector against the number of pages.
quarn_bench(bench_page_count SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_count_bench.cpp DEPS quarn_render)

# Page trees of many pages: opening, counting and finding each page by number.
quarn_bench(bench_page_tree SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_tree_bench.cpp DEPS quarn_render quarn_model quarn_cos)

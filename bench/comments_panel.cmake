# The comments panel's list model: 10,000 notes on 500 pages threaded,
# searched, filtered and ordered once a frame.
quarn_bench(bench_comments_panel SOURCES ${CMAKE_CURRENT_LIST_DIR}/comments_panel_bench.cpp DEPS quarn_desktop)

# The Bookmarks view listing a 10,000-bookmark outline, and the Search view
# restarting the find after a keystroke on a 1,000-page document.
quarn_bench(bench_bookmarks_panel SOURCES ${CMAKE_CURRENT_LIST_DIR}/bookmarks_panel_bench.cpp DEPS quarn_desktop)

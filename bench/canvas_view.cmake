# The page view through the application's frames: scrolling GeoTopo and a
# 10,000-page document, and jumps to a page beside mutool.
quarn_bench(bench_canvas_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_view_bench.cpp DEPS quarn_desktop)

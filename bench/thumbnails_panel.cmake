# The page thumbnails of the side pane drawn headless: GeoTopo and a
# 10,000-page document scrolled a cell at a time.
quarn_bench(bench_thumbnails_panel SOURCES ${CMAKE_CURRENT_LIST_DIR}/thumbnails_panel_bench.cpp DEPS quarn_desktop)

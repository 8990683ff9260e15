# The work screens: headless frames of each over a generated 2,000-page
# document, and the accessibility check and comparison of GeoTopo.
quarn_bench(bench_work_screens SOURCES ${CMAKE_CURRENT_LIST_DIR}/work_screens_bench.cpp DEPS quarn_desktop)

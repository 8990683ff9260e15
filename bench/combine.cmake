# The Combine tab drawn headless: staging GeoTopo, its first thumbnails,
# frames of the list and the grid, and Combine of ten files next to qpdf.
quarn_bench(bench_combine SOURCES ${CMAKE_CURRENT_LIST_DIR}/combine_bench.cpp DEPS quarn_desktop)

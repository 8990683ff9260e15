# Copying the text of a whole document (GeoTopo, corpus file 009) on the
# copy thread, beside `mutool draw -F txt` of the same file.
quarn_bench(bench_copy_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/copy_text_bench.cpp DEPS quarn_desktop quarn_engine)

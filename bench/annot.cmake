# Annotation appearances: display copies with many missing appearances, one
# change on a page crowded with comments, and the display copy rendered.
quarn_bench(bench_annot SOURCES ${CMAKE_CURRENT_LIST_DIR}/annot_bench.cpp DEPS quarn_annot quarn_render)

# Annotation appearances: display copies with many missing appearances, and
# one change on a page crowded with comments.
quarn_bench(bench_annot SOURCES ${CMAKE_CURRENT_LIST_DIR}/annot_bench.cpp DEPS quarn_annot)

# Image and annotation editing: listing pictures, flattening, splicing a
# change into a long page, and a preview's copy.
quarn_bench(bench_edit SOURCES ${CMAKE_CURRENT_LIST_DIR}/edit_bench.cpp DEPS quarn_engine quarn_edit)

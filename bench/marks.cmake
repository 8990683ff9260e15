# Page marks: a watermark and a background over a long file with its full
# write, next to the public tool's overlay and underlay, and the per-page
# backdrop check.
quarn_bench(bench_marks SOURCES ${CMAKE_CURRENT_LIST_DIR}/marks_bench.cpp DEPS quarn_edit)

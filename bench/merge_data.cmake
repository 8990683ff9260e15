# The desktop's merge of form data files, which runs on the UI thread: the
# stall it causes, per file.
quarn_bench(bench_merge_data SOURCES ${CMAKE_CURRENT_LIST_DIR}/merge_data_bench.cpp DEPS quarn_engine quarn_platform)

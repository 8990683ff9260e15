# The Print dialog's body drawn headless with 10,000 selected pages.
quarn_bench(bench_print_dialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_dialog_bench.cpp DEPS quarn_desktop)

# The form tools: headless frames of the calculation-order panel and the
# field-table preview, a keystroke in a long field and a fill commit.
quarn_bench(bench_form_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/form_tools_bench.cpp DEPS quarn_desktop)

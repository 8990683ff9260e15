# The print-ready PDF of a 10,000-page file, read, planned and written in
# one process.
quarn_bench(bench_print_pdf SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_pdf_bench.cpp DEPS quarn_print quarn_cos)

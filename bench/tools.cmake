# Automation tools over the corpus's 117-page file next to qpdf and pdftotext.
quarn_bench(bench_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_bench.cpp DEPS quarn_automation)

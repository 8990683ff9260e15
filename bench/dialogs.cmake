# The dialogs: headless frames of each dialog over a 2,000-page document,
# a split into single pages beside qpdf and the word count beside pdftotext.
quarn_bench(bench_dialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_bench.cpp DEPS quarn_desktop)

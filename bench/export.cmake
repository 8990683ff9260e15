# Office export, page images and embedded images of a real file against
# pdftotext -layout, pdftoppm and pdfimages.
quarn_bench(bench_export SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp DEPS quarn_engine)
target_compile_definitions(bench_export PRIVATE QUARN_CORPUS_DIR="${QUARN_CORPUS_DIR}")

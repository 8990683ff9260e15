quarn_bench(bench_ocr SOURCES ${CMAKE_CURRENT_LIST_DIR}/ocr_bench.cpp DEPS quarn_ocr)
target_compile_definitions(bench_ocr PRIVATE QUARN_CORPUS_DIR="${QUARN_CORPUS_DIR}"
  QUARN_OCR_MODELS="${CMAKE_SOURCE_DIR}/.cache/assets/ocr/models")

# OCR Verify: headless frames of the review screen with 2,000 word quads on
# a 900 x 1200 page image, and the suggestions for misread words against a
# user dictionary of 65,536 words.
quarn_bench(bench_ocr_verify SOURCES ${CMAKE_CURRENT_LIST_DIR}/ocr_verify_bench.cpp DEPS quarn_desktop quarn_engine)

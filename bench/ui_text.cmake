# The toolkit's text layer: a frame of many mixed-script labels.
quarn_bench(bench_ui_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_text_bench.cpp DEPS weft_ui)

# Rewriting existing page text: laying out a paragraph draft and committing
# an edit, next to the public tool that reads the same page's text.
quarn_bench(bench_text_edit SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_edit_bench.cpp DEPS quarn_edit)

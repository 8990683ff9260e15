# Review tools on the corpus's 117-page file: redaction marks over a common
# word and one comment's round trip beside the engine's own apply.
quarn_bench(bench_review_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/review_tools_bench.cpp
  DEPS quarn_automation quarn_engine quarn_annot quarn_testkit)

quarn_bench(bench_redact_patterns SOURCES ${CMAKE_CURRENT_LIST_DIR}/redact_patterns_bench.cpp DEPS quarn_redact)
quarn_bench(bench_redact_apply SOURCES ${CMAKE_CURRENT_LIST_DIR}/redact_apply_bench.cpp DEPS quarn_redact quarn_filters)

# The form-script run frame and the FormCalc evaluator.
quarn_bench(bench_js SOURCES ${CMAKE_CURRENT_LIST_DIR}/js_bench.cpp DEPS quarn_js)

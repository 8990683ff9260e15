# Scans and photos of paper: cleaning, sheet detection, straightening, ink.
quarn_bench(bench_scans SOURCES ${CMAKE_CURRENT_LIST_DIR}/scans_bench.cpp DEPS quarn_engine quarn_filters)
target_include_directories(bench_scans PRIVATE ${CMAKE_SOURCE_DIR}/crates/engine/tests)

# Session operations: splitting, word counts and the command table's rules.
quarn_bench(bench_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp DEPS quarn_engine)

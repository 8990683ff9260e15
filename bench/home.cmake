# The home screen: headless frames with many recent files and pinned
# folders, and the pinned-folder scan beside find(1).
quarn_bench(bench_home SOURCES ${CMAKE_CURRENT_LIST_DIR}/home_bench.cpp DEPS quarn_desktop)

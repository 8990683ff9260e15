# Palette scoring and the Preferences settings search: pure matching work
# per keystroke and per frame.
quarn_bench(bench_prefs SOURCES ${CMAKE_CURRENT_LIST_DIR}/prefs_bench.cpp DEPS quarn_desktop)

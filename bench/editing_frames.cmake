# The editing and comment tools in the application's frames: a 30-line
# paragraph in the text editor, a page of 250 pictures in Edit mode, drawing
# over 10,000 comments, and a large picture encoded for the clipboard.
quarn_bench(bench_editing_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/editing_frames_bench.cpp DEPS quarn_desktop)

quarn_bench(bench_content SOURCES ${CMAKE_CURRENT_LIST_DIR}/content_bench.cpp
  DEPS quarn_content quarn_model quarn_edit quarn_optimize)
add_executable(bench_content_walk ${CMAKE_CURRENT_LIST_DIR}/content_walk.cpp)
target_link_libraries(bench_content_walk PRIVATE quarn_content quarn_model)

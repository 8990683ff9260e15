# The UI control channel against the real desktop program: ui.state round
# trips, idle and animating, and a full-HD screenshot beside import -window.
# Run under cmake/xvfb-run.sh.
find_package(nlohmann_json REQUIRED)
add_executable(bench_ui_control ${CMAKE_CURRENT_LIST_DIR}/ui_control_bench.cpp)
target_link_libraries(bench_ui_control PRIVATE quarn_platform quarn_testkit nlohmann_json::nlohmann_json)
target_compile_definitions(bench_ui_control PRIVATE QUARN_EXE="$<TARGET_FILE:quarn>")
add_dependencies(bench_ui_control quarn)

# Helpers that give every crate the same shape: one library target with its
# public headers under include/, and one GoogleTest executable registered per
# test case under the crate's prefix.

# quarn_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(quarn_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_definitions(${target} PRIVATE QUARN_VERSION="${PROJECT_VERSION}")
endfunction()

# quarn_tests(<library target> SOURCES ... [DEPS ...] [XVFB])
# Builds <target>_tests and registers its cases as "<target>.<Suite>.<Case>".
function(quarn_tests target)
  cmake_parse_arguments(ARG "XVFB" "" "SOURCES;DEPS" ${ARGN})
  set(exe ${target}_tests)
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${target} ${ARG_DEPS} quarn_testkit GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    QUARN_CORPUS_DIR="${QUARN_CORPUS_DIR}"
    QUARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUARN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  if(ARG_XVFB)
    # Window tests run against a private X server of their own.
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/cmake/xvfb-run.sh")
    gtest_discover_tests(${exe} TEST_PREFIX "${target}." DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS gui)
  else()
    gtest_discover_tests(${exe} TEST_PREFIX "${target}." DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

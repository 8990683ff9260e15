# Helpers that give every crate the same shape: one library target with its
# public headers under include/, and one GoogleTest executable registered per
# test case under the crate's prefix.

# Precompiled headers. Every file of every target reads much of the standard
# library and fmt before a line of its own, and the files above the engine
# read the engine's session header, whose parse alone costs seconds: each
# target compiles those once. Headers are named in angle brackets only, so the
# generated header holds no path of this clone and a compiler cache serves
# another clone's build (./dev sets the cache's sloppiness for headers made
# during the build). QUARN_PCH=OFF builds without them, which is how to see
# that every file includes what it uses.
option(QUARN_PCH "Precompile the standard library, fmt and the heaviest shared headers per target" ON)
set(QUARN_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <expected>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view>
  <unordered_map> <unordered_set> <utility> <variant> <vector> <fmt/format.h>)

# quarn_precompile(<target> [header ...]): the shared set plus the target's own.
function(quarn_precompile target)
  if(NOT QUARN_PCH)
    return()
  endif()
  set(headers)
  foreach(h IN LISTS QUARN_PCH_STD ARGN)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# quarn_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [PCH <header> ...])
# PCH names heavy headers (in angle brackets) most of the target's files read;
# the target's tests precompile them too.
function(quarn_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS;PCH" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_definitions(${target} PRIVATE QUARN_VERSION="${PROJECT_VERSION}")
  set_property(TARGET ${target} PROPERTY QUARN_PCH_HEADERS "${ARG_PCH}")
  quarn_precompile(${target} ${ARG_PCH})
endfunction()

# quarn_tests(<library target> SOURCES ... [DEPS ...] [XVFB])
# Builds <target>_tests and registers its cases as "<target>.<Suite>.<Case>".
function(quarn_tests target)
  cmake_parse_arguments(ARG "XVFB" "" "SOURCES;DEPS" ${ARGN})
  set(exe ${target}_tests)
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${target} ${ARG_DEPS} quarn_testkit GTest::gtest GTest::gmock GTest::gtest_main)
  get_target_property(library_pch ${target} QUARN_PCH_HEADERS)
  if(NOT library_pch)
    set(library_pch)
  endif()
  quarn_precompile(${exe} <gtest/gtest.h> <gmock/gmock.h> ${library_pch})
  if(QUARN_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ forgets, for headers it reads from a precompiled header, that they
    # are system headers, and then reports its known false bounds warnings
    # from inside std::string (chains of `+` on temporaries, resize), which
    # tests write by the hundred.
    target_compile_options(${exe} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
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

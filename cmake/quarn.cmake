# Helpers that give every crate the same shape: one library target with its
# public headers under include/, and one GoogleTest executable registered per
# test case under the crate's prefix.

# Precompiled headers. Every file of every target reads much of the standard
# library and fmt before a line of its own, every test file GoogleTest too,
# and the files above the engine its session header, whose parse alone costs
# seconds. Each of these sets is compiled once per build, in a small target
# of its own, and the targets reuse it: one precompiled header per set keeps
# the build folder and the compiler cache small (each is hundreds of MB).
# Headers are named in angle brackets only, so the generated header holds no
# path of this clone and a compiler cache serves another clone's build
# (./dev sets the cache's sloppiness for headers made during the build).
# QUARN_PCH=OFF builds without them, which is how to see that every file
# includes what it uses.
option(QUARN_PCH "Precompile the standard library, fmt, GoogleTest and the engine's session header once per build" ON)
set(QUARN_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <expected>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view>
  <unordered_map> <unordered_set> <utility> <variant> <vector> <fmt/format.h>)
set(QUARN_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
# For the targets whose files mostly read the engine's session (the engine,
# automation and the desktop).
set(QUARN_PCH_ENGINE <quarn_engine/session.hpp> <nlohmann/json.hpp>)

# The sets' own targets: quarn_pch_<set>. Every user links fmt (its headers
# read FMT_SHARED, which must be defined alike where the header is made and
# where it is used); the engine sets see the engine's include folders.
if(QUARN_PCH)
  find_package(fmt REQUIRED)
  foreach(set IN ITEMS lib test engine engine_test)
    add_library(quarn_pch_${set} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch_anchor.cpp)
    target_link_libraries(quarn_pch_${set} PRIVATE fmt::fmt)
    set(headers ${QUARN_PCH_STD})
    if(set MATCHES "test")
      list(APPEND headers ${QUARN_PCH_TEST})
      target_link_libraries(quarn_pch_${set} PRIVATE GTest::gtest GTest::gmock)
    endif()
    if(set MATCHES "engine")
      list(APPEND headers ${QUARN_PCH_ENGINE})
      target_include_directories(quarn_pch_${set} PRIVATE
        $<TARGET_PROPERTY:quarn_engine,INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(quarn_pch_${set} PRIVATE
        $<TARGET_PROPERTY:quarn_engine,INTERFACE_COMPILE_DEFINITIONS>)
    endif()
    set(wrapped)
    foreach(h IN LISTS headers)
      list(APPEND wrapped "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
    endforeach()
    target_precompile_headers(quarn_pch_${set} PRIVATE ${wrapped})
    if(set MATCHES "engine")
      # Never from the compiler cache: a precompiled header of our own headers
      # records where they were read and when they changed, and another
      # clone's copy would let its files read them a second time (g++ knows a
      # `#pragma once` header by both). Made here, its bytes are this clone's;
      # the launcher writes a digest of its contents beside it, which the
      # cache keys the files that use it by (CCACHE_PCH_EXTSUM), so another
      # clone's build still finds them.
      set_target_properties(quarn_pch_${set} PROPERTIES
        CXX_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/pch-sum.sh)
    endif()
  endforeach()
endif()

# quarn_precompile(<target> <set>): the target reuses the set's header.
function(quarn_precompile target set)
  if(NOT QUARN_PCH)
    return()
  endif()
  target_link_libraries(${target} PRIVATE fmt::fmt)
  target_precompile_headers(${target} REUSE_FROM quarn_pch_${set})
endfunction()

# quarn_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [PCH_ENGINE])
# PCH_ENGINE: most of the target's files read the engine's session header;
# the target and its tests reuse the precompiled set that holds it.
function(quarn_library target)
  cmake_parse_arguments(ARG "PCH_ENGINE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_definitions(${target} PRIVATE QUARN_VERSION="${PROJECT_VERSION}")
  set_property(TARGET ${target} PROPERTY QUARN_PCH_ENGINE ${ARG_PCH_ENGINE})
  if(ARG_PCH_ENGINE)
    quarn_precompile(${target} engine)
  else()
    quarn_precompile(${target} lib)
  endif()
endfunction()

# quarn_tests(<library target> SOURCES ... [DEPS ...] [XVFB])
# Builds <target>_tests and registers its cases as "<target>.<Suite>.<Case>".
function(quarn_tests target)
  cmake_parse_arguments(ARG "XVFB" "" "SOURCES;DEPS" ${ARGN})
  set(exe ${target}_tests)
  add_executable(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${target} ${ARG_DEPS} quarn_testkit GTest::gtest GTest::gmock GTest::gtest_main)
  get_target_property(engine_pch ${target} QUARN_PCH_ENGINE)
  if(engine_pch)
    quarn_precompile(${exe} engine_test)
  else()
    quarn_precompile(${exe} test)
  endif()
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

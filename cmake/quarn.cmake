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
  if(set MATCHES "engine")
    # The set's header reads the engine's public headers, which a target that
    # reaches the engine through a private link would not find otherwise.
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:quarn_engine,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:quarn_engine,INTERFACE_COMPILE_DEFINITIONS>)
  endif()
endfunction()

# quarn_choose_pch(<target> SETS <name=header>... SOURCES <sources>...): in a
# target that reuses the engine's set, each source takes the set that pays
# for it. A precompiled header pays only in a file that would read what it
# holds: loading the engine's set costs a file seconds even when the file
# reads none of it (the instantiations it leaves pending are done again in
# every file), while the small set costs a tenth of a second. So a source
# that reaches one of the target's own heavy headers (SETS, made by
# quarn_library's PCH_OWN, in order) takes that set, one that reaches the
# engine's heavy headers keeps the engine's, and any other takes the small
# one. The choice is made when configuring, from the include lines
# (cmake/pch-choice.py); a file chosen wrongly compiles the same, only
# slower.
find_package(Python3 COMPONENTS Interpreter QUIET)
set(QUARN_PCH_HEAVY quarn_engine/session.hpp quarn_engine/document.hpp quarn_engine/edit.hpp
  quarn_engine/open.hpp nlohmann/json.hpp)
function(quarn_choose_pch target)
  cmake_parse_arguments(ARG "UNITY" "" "SETS;SOURCES" ${ARGN})
  if(NOT Python3_Interpreter_FOUND)
    return()
  endif()
  set(answer)
  if(QUARN_PCH)
    set(set_args)
    foreach(entry IN LISTS ARG_SETS)
      string(REPLACE "=" ";" parts "${entry}")
      list(GET parts 0 name)
      list(GET parts 1 header)
      list(APPEND set_args --set ${target}_${name} ${header})
    endforeach()
    execute_process(
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/pch-choice.py ${CMAKE_SOURCE_DIR}
              ${CMAKE_CURRENT_SOURCE_DIR} ${set_args} --set engine ${QUARN_PCH_HEAVY} -- ${ARG_SOURCES}
      OUTPUT_VARIABLE answer RESULT_VARIABLE failed ERROR_VARIABLE why)
    if(failed)
      message(WARNING "quarn_choose_pch(${target}): ${why}")
      return()
    endif()
    string(REGEX REPLACE "\n$" "" answer "${answer}")
    string(REPLACE "\n" ";" answer "${answer}")
  else()
    foreach(src IN LISTS ARG_SOURCES)
      list(APPEND answer "engine\t${src}")
    endforeach()
  endif()
  if(ARG_UNITY AND QUARN_UNITY_LIBRARY)
    quarn_unity_library(${target} answer)
  endif()
  if(NOT QUARN_PCH)
    return()
  endif()
  foreach(line IN LISTS answer)
    string(REGEX MATCH "^([^\t]+)\t(.*)$" _ "${line}")
    set(chosen ${CMAKE_MATCH_1})
    if(chosen STREQUAL "engine" OR chosen STREQUAL "")
      continue()
    elseif(chosen STREQUAL "none")
      set(chosen lib)
    endif()
    list(APPEND files_${chosen} "${CMAKE_MATCH_2}")
    list(APPEND used ${chosen})
  endforeach()
  if(NOT used)
    return()
  endif()
  list(REMOVE_DUPLICATES used)
  foreach(chosen IN LISTS used)
    # What target_precompile_headers(REUSE_FROM) would give the file, for
    # another set: its header first, and its compiled form built before.
    get_target_property(bin quarn_pch_${chosen} BINARY_DIR)
    set(dir ${bin}/CMakeFiles/quarn_pch_${chosen}.dir)
    set(files ${files_${chosen}})
    set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    set_property(SOURCE ${files} TARGET_DIRECTORY ${target} APPEND PROPERTY
      COMPILE_OPTIONS "$<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch;-include;${dir}/cmake_pch.hxx>")
    set_property(SOURCE ${files} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${dir}/cmake_pch.hxx.gch)
    add_dependencies(${target} quarn_pch_${chosen})
  endforeach()
endfunction()

# A library's small files compile in units of their folder (UNITY in
# quarn_library): each file costs seconds before a line of its own, loading
# the precompiled set it takes, so a folder of 60-line files paid that once
# a file. Files of one folder tree under src/ (tools/, canvas/, ...) that
# take the same set and are under QUARN_UNITY_LINES lines are included, in
# path order, QUARN_UNITY_FILES and QUARN_UNITY_UNIT_LINES lines to a unit at
# most; a larger file compiles alone, so that editing it stays quick, and a
# small one costs the few seconds of its unit. cmake/unity-units.py writes the units (only
# when their text changes, each file named relative to the unit, as the test
# units are, so that a clone elsewhere hits the compiler cache) and keeps
# apart the files whose own names could meet: one with a `using namespace`
# at namespace scope stays alone, and two files share a unit only when
# neither spells a name the other keeps to itself (in an anonymous
# namespace, as `static`, a macro, or a name no header it reads declares).
# The build reads the files again whenever one changes and fails, grouping
# them anew at the next build, when a unit's files would now meet. A file
# with compile properties of its own (definitions, options, object
# dependencies) compiles alone; set them before quarn_library.
# QUARN_UNITY_LIBRARY=OFF compiles every file alone, which shows a file that
# leans on an include of the file before it.
option(QUARN_UNITY_LIBRARY "Compile a library's small files in units of their folder" ON)
set(QUARN_UNITY_FILES 8 CACHE STRING "Files to a library unit")
set(QUARN_UNITY_LINES 300 CACHE STRING "Files longer than this compile alone")
set(QUARN_UNITY_UNIT_LINES 800 CACHE STRING "Lines of the files of one library unit at most")
# quarn_unity_library(<target> <answer>): answer holds "SET<tab>SOURCE" per
# source (quarn_choose_pch's); in the caller's scope, each unit replaces its
# files in the answer, with the files' set.
macro(quarn_unity_library target answer_in)
  set(_unity_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_units)
  set(_unity_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_units.list)
  set(_unity_src ${CMAKE_CURRENT_SOURCE_DIR}/src/)
  set(_unity_lines)
  set(_unity_members)
  foreach(_line IN LISTS ${answer_in})
    string(REGEX MATCH "^([^\t]+)\t(.*)$" _ "${_line}")
    set(_chosen ${CMAKE_MATCH_1})
    get_filename_component(_path "${CMAKE_MATCH_2}" ABSOLUTE)
    string(FIND "${_path}" "${_unity_src}" _at)
    if(NOT _at EQUAL 0 OR NOT _path MATCHES "\\.cpp$")
      continue()
    endif()
    set(_own)
    foreach(_prop IN ITEMS COMPILE_DEFINITIONS COMPILE_OPTIONS OBJECT_DEPENDS INCLUDE_DIRECTORIES)
      get_source_file_property(_value "${_path}" ${_prop})
      if(_value)
        set(_own yes)
      endif()
    endforeach()
    file(RELATIVE_PATH _rel "${_unity_src}" "${_path}")
    if(_own OR NOT _rel MATCHES "/")
      continue()
    endif()
    string(REGEX REPLACE "/.*" "" _group "${_rel}")
    string(APPEND _unity_lines "${_chosen}\t${_group}\t${_path}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${_unity_list} CONTENT "${_unity_lines}" @ONLY)
  set(_unity_args ${_unity_dir} ${target} ${QUARN_UNITY_FILES} ${QUARN_UNITY_LINES}
    ${QUARN_UNITY_UNIT_LINES} ${_unity_list})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity-units.py ${_unity_args}
    OUTPUT_VARIABLE _units RESULT_VARIABLE _failed ERROR_VARIABLE _why)
  if(_failed)
    message(FATAL_ERROR "quarn_unity_library(${target}): ${_why}")
  endif()
  string(REGEX REPLACE "\n$" "" _units "${_units}")
  string(REPLACE "\n" ";" _units "${_units}")
  set(_unity_files)
  foreach(_unit_line IN LISTS _units)
    string(REGEX MATCH "^([^\t]+)\t([^\t]+)\t(.*)$" _ "${_unit_line}")
    set(_unit ${CMAKE_MATCH_1})
    set(_unit_set ${CMAKE_MATCH_2})
    string(REPLACE "|" ";" _unit_members "${CMAKE_MATCH_3}")
    # The files compile through their unit only.
    set_source_files_properties(${_unit_members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    list(APPEND _unity_members ${_unit_members})
    list(APPEND _unity_files ${_unit})
    list(APPEND ${answer_in} "${_unit_set}\t${_unit}")
  endforeach()
  if(_unity_files)
    target_sources(${target} PRIVATE ${_unity_files})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # g++ reads the included files as headers and warns that a class of one
      # has a member of a type of its anonymous namespace, as it would for a
      # header included by two files.
      set_property(SOURCE ${_unity_files} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
  endif()
  # The answer keeps only the sources still compiled on their own.
  set(_kept)
  foreach(_line IN LISTS ${answer_in})
    string(REGEX MATCH "^([^\t]+)\t(.*)$" _ "${_line}")
    get_filename_component(_path "${CMAKE_MATCH_2}" ABSOLUTE)
    if(NOT _path IN_LIST _unity_members)
      list(APPEND _kept "${_line}")
    endif()
  endforeach()
  set(${answer_in} ${_kept})
  # Whenever a file changes, the build reads them again (see above).
  set(_unity_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_units.stamp)
  set(_unity_again ${CMAKE_CURRENT_BINARY_DIR}/${target}_units.again)
  file(TOUCH ${_unity_again})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_unity_again})
  set(_unity_inputs)
  string(REGEX MATCHALL "\t/[^\n]*" _unity_paths "${_unity_lines}")
  foreach(_p IN LISTS _unity_paths)
    string(REGEX REPLACE ".*\t" "" _p "${_p}")
    list(APPEND _unity_inputs ${_p})
  endforeach()
  # The headers too: what a header declares is not a file's own.
  file(GLOB_RECURSE _unity_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.hpp
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.inc ${CMAKE_CURRENT_SOURCE_DIR}/include/*.hpp
       ${CMAKE_CURRENT_SOURCE_DIR}/include/*.inc)
  add_custom_command(OUTPUT ${_unity_stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity-units.py ${_unity_args}
            --check ${_unity_stamp} ${_unity_again}
    DEPENDS ${_unity_inputs} ${_unity_headers} ${_unity_list} ${CMAKE_SOURCE_DIR}/cmake/unity-units.py
    COMMENT "Checking that the files of ${target}'s units keep their own names apart"
    VERBATIM)
  add_custom_target(${target}_units DEPENDS ${_unity_stamp})
  add_dependencies(${target} ${target}_units)
endmacro()

# quarn_own_pch(<target> <name> <header>): the set quarn_pch_<target>_<name>:
# the engine's set and one of the target's own headers, compiled with the
# target's include folders and definitions.
function(quarn_own_pch target name header)
  set(pch quarn_pch_${target}_${name})
  add_library(${pch} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch_anchor.cpp)
  target_link_libraries(${pch} PRIVATE ${ARGN} fmt::fmt)
  target_include_directories(${pch} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${pch} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  set(wrapped)
  foreach(h IN LISTS QUARN_PCH_STD QUARN_PCH_ENGINE ITEMS <${header}>)
    list(APPEND wrapped "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${pch} PRIVATE ${wrapped})
  # Of our own headers, so made in every build (see the engine's set).
  set_target_properties(${pch} PROPERTIES CXX_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/pch-sum.sh)
endfunction()

# quarn_check_includes(<target> FILES ... ALLOWED ... [PUBLIC_FILES ... PUBLIC_ALLOWED ...])
# Before the target is built, fails the build when one of the files includes
# a header of a project library, fmt or nlohmann_json that is not ALLOWED
# (see check_includes.cmake); the check runs again when a file changes.
function(quarn_check_includes target)
  cmake_parse_arguments(ARG "" "" "FILES;ALLOWED;PUBLIC_FILES;PUBLIC_ALLOWED" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/includes_check)
  set(list_file ${dir}/${target}.files)
  set(public_list ${dir}/${target}.public)
  list(JOIN ARG_FILES "\n" files_text)
  list(JOIN ARG_PUBLIC_FILES "\n" public_text)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${files_text}\n" @ONLY)
  file(CONFIGURE OUTPUT ${public_list} CONTENT "${public_text}\n" @ONLY)
  set(stamp ${dir}/${target}.stamp)
  set(public_arg)
  if(ARG_PUBLIC_FILES)
    set(public_arg -DPUBLIC_FILES=${public_list})
  endif()
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTARGET=${target} "-DALLOWED=${ARG_ALLOWED}" "-DPUBLIC_ONLY=${ARG_PUBLIC_ALLOWED}"
            -DFILES=${list_file} ${public_arg} -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${ARG_FILES} ${ARG_PUBLIC_FILES} ${list_file} ${public_list} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the libraries ${target} includes against those it declares"
    VERBATIM)
  # A target of its own, so that the check waits for nothing the target
  # links (a command of the target itself would hold its compiles back until
  # every library it links is built).
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# quarn_check_program(<target> SOURCES ... DEPS ...): the program's sources
# may read the libraries it links (DEPS) and what their public headers show,
# as a test program's may; anything else fails the build.
function(quarn_check_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(allowed ${ARG_DEPS})
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep})
      get_target_property(shown ${dep} QUARN_DEPS)
      if(shown)
        list(APPEND allowed ${shown})
      endif()
    endif()
  endforeach()
  set(files)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(path ${src} ABSOLUTE)
    list(APPEND files ${path})
  endforeach()
  quarn_check_includes(${target} FILES ${files} ALLOWED ${allowed})
endfunction()

# Every public header of every library compiles alone, twice in a row, as a
# client's first include: one small source per header, built with the
# library's usage requirements only (no precompiled set, no unity unit), so a
# header that leans on what its includer happened to read first, or lacks
# its include guard, fails the build with either compiler. The sources are
# named relative to the build folder and hit the compiler cache from any
# clone. The target `headers_alone` builds them all.
option(QUARN_HEADERS_ALONE "Compile each public header of each library alone" ON)
if(QUARN_HEADERS_ALONE)
  add_custom_target(headers_alone ALL)
endif()
function(quarn_headers_alone target)
  if(NOT QUARN_HEADERS_ALONE)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_alone)
  set(sources)
  foreach(header IN LISTS ARGN)
    file(RELATIVE_PATH name ${CMAKE_CURRENT_SOURCE_DIR}/include ${header})
    string(REGEX REPLACE "[/.]" "_" flat "${name}")
    set(source ${dir}/${flat}.cpp)
    set(text "#include <${name}>\n#include <${name}>\n")
    if(EXISTS ${source})
      file(READ ${source} old)
    else()
      set(old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} "${text}")
    endif()
    list(APPEND sources ${source})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${target}_alone OBJECT EXCLUDE_FROM_ALL ${sources})
  # What a client of the library reads with, but not a link: the check
  # needs none of the libraries built, and starts at once.
  foreach(prop IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${target}_alone APPEND PROPERTY ${prop} $<TARGET_PROPERTY:${target},INTERFACE_${prop}>)
  endforeach()
  # Only the reading counts: no code to optimise or describe.
  target_compile_options(${target}_alone PRIVATE -O0 -g0)
  add_dependencies(headers_alone ${target}_alone)
endfunction()

# quarn_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [PCH_ENGINE])
# DEPS: the libraries the target's public headers read; its clients see them.
# PRIVATE_DEPS: the libraries only its sources read; linked, but their
# headers stay hidden from clients. Every library a file of the target
# includes is declared in one of the two, or the build fails.
# PCH_ENGINE: most of the target's files read the engine's session header;
# the target and its tests reuse the precompiled set that holds it (each
# file of the target the set that pays for it, see quarn_choose_pch).
# PCH_OWN name=header...: sets of the engine's and one of the target's own
# heavy headers, for the files that reach that header (the first that does).
# UNITY: with PCH_ENGINE, the small files under src/ compile in units of
# their folder tree (see quarn_unity_library).
function(quarn_library target)
  cmake_parse_arguments(ARG "PCH_ENGINE;UNITY" "" "SOURCES;DEPS;PRIVATE_DEPS;PCH_OWN" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  file(GLOB_RECURSE public_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.hpp
       ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
  file(GLOB_RECURSE own_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.hpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
  # A library linked without its usage requirements ($<LINK_ONLY:...>, for
  # one source that names its include folder itself) is still declared.
  string(REGEX REPLACE "\\$<LINK_ONLY:([^>]+)>" "\\1" private_names "${ARG_PRIVATE_DEPS}")
  quarn_check_includes(${target} FILES ${public_files} ${own_files}
    ALLOWED ${target} ${ARG_DEPS} ${private_names}
    PUBLIC_FILES ${public_files} PUBLIC_ALLOWED ${target} ${ARG_DEPS})
  quarn_headers_alone(${target} ${public_files})
  target_compile_definitions(${target} PRIVATE QUARN_VERSION="${PROJECT_VERSION}")
  set_property(TARGET ${target} PROPERTY QUARN_PCH_ENGINE ${ARG_PCH_ENGINE})
  set_property(TARGET ${target} PROPERTY QUARN_DEPS ${ARG_DEPS})
  if(ARG_PCH_ENGINE)
    quarn_precompile(${target} engine)
    if(QUARN_PCH)
      foreach(entry IN LISTS ARG_PCH_OWN)
        string(REPLACE "=" ";" parts "${entry}")
        list(GET parts 0 name)
        list(GET parts 1 header)
        quarn_own_pch(${target} ${name} ${header} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
      endforeach()
    endif()
    set(unity)
    if(ARG_UNITY)
      set(unity UNITY)
    endif()
    quarn_choose_pch(${target} ${unity} SETS ${ARG_PCH_OWN} SOURCES ${ARG_SOURCES})
  else()
    quarn_precompile(${target} lib)
  endif()
endfunction()

# Test files compile eight to a unit: they share the instantiations of the
# test framework, the standard library and the libraries' templates, which
# is most of what a test file costs, so a cold build of the tests takes
# about half the time. A file takes part when it keeps its code inside
# `namespace QUARN_TEST_FILE { ... }`, after its includes: the name is
# unique to each file in a unit (and plain `quarn_test_file` alone), so two
# files' helpers of one name never meet. Any other file compiles alone.
# QUARN_UNITY_TESTS=OFF compiles every file alone, which shows a test file
# that leans on an include of its neighbour.
# The units are written here rather than by CMake's UNITY_BUILD, which names
# each file by its absolute path: a clone in another folder (a CI checkout, a
# worktree) would then miss the compiler cache for every test unit. These
# name each file relative to the unit, which is the same in every clone.
option(QUARN_UNITY_TESTS "Compile test files in units of eight" ON)
function(quarn_unity_tests exe)
  target_compile_definitions(${exe} PRIVATE QUARN_TEST_FILE=quarn_test_file)
  if(NOT QUARN_UNITY_TESTS)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A unit includes the test files, so g++ reads each as a header and
    # warns that a test class in the file's namespace has a base in the
    # file's anonymous namespace, which is the point of both.
    target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
  endif()
  set(unit_dir ${CMAKE_CURRENT_BINARY_DIR}/${exe}_units)
  set(batch)
  set(units)
  set(index 0)
  set(count 0)
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE)
    file(STRINGS ${path} wrapped REGEX "^namespace QUARN_TEST_FILE {" LIMIT_COUNT 1)
    if(NOT wrapped)
      continue()
    endif()
    # The file is compiled through its unit only.
    set_source_files_properties(${path} TARGET_DIRECTORY ${exe} PROPERTIES HEADER_FILE_ONLY ON)
    file(RELATIVE_PATH rel ${unit_dir} ${path})
    math(EXPR count "${count} + 1")
    string(APPEND batch "#undef QUARN_TEST_FILE\n#define QUARN_TEST_FILE quarn_test_file_${count}\n#include \"${rel}\"\n")
    math(EXPR in_batch "${count} % 8")
    if(in_batch EQUAL 0)
      quarn_write_unit(${unit_dir}/unit_${index}.cpp "${batch}")
      list(APPEND units ${unit_dir}/unit_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(batch)
    endif()
  endforeach()
  if(batch)
    quarn_write_unit(${unit_dir}/unit_${index}.cpp "${batch}")
    list(APPEND units ${unit_dir}/unit_${index}.cpp)
  endif()
  target_sources(${exe} PRIVATE ${units})
endfunction()

# Writes a unit only when its text changes, so that configuring again does
# not make every test unit compile again.
function(quarn_write_unit file text)
  set(text "/* Written by quarn_unity_tests; each file keeps its code in namespace QUARN_TEST_FILE. */\n${text}")
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# quarn_tests(<library target> SOURCES ... [DEPS ...] [XVFB])
# Builds <target>_tests and registers its cases as "<target>.<Suite>.<Case>".
# quarn_test_path(<test program> <name> <value>)
# Gives the test program the answer of quarn_testkit::paths::<name>() (see
# quarn_tests); the value may hold generator expressions ($<TARGET_FILE:...>).
function(quarn_test_path exe name value)
  set_property(TARGET ${exe} APPEND PROPERTY QUARN_TEST_PATHS "QUARN_TEST_PATH(${name}, R\"quarn(${value})quarn\")")
endfunction()

function(quarn_tests target)
  cmake_parse_arguments(ARG "XVFB" "PROCESSORS" "SOURCES;DEPS" ${ARGN})
  set(exe ${target}_tests)
  add_executable(${exe} ${ARG_SOURCES})
  quarn_unity_tests(${exe} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${target} ${ARG_DEPS} quarn_testkit GTest::gtest GTest::gmock quarn_test_main)
  # A test program starts once per test case, thousands of times a run. As a
  # position-dependent program it has no relocations of its own data to
  # apply at each start, which in the sanitizer build, with its hundreds of
  # megabytes of instrumented data, is much of a short test's time.
  target_link_options(${exe} PRIVATE -no-pie)
  # The test sources and the helper headers beside them; they may read the
  # library under test and what its public headers show, the test kit and
  # what DEPS names.
  get_target_property(lib_deps ${target} QUARN_DEPS)
  if(NOT lib_deps)
    set(lib_deps)
  endif()
  set(test_files)
  set(test_dirs)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(src_path ${src} ABSOLUTE)
    list(APPEND test_files ${src_path})
    get_filename_component(src_dir ${src_path} DIRECTORY)
    list(APPEND test_dirs ${src_dir})
  endforeach()
  list(REMOVE_DUPLICATES test_dirs)
  foreach(dir IN LISTS test_dirs)
    file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*.hpp ${dir}/*.h)
    list(APPEND test_files ${helpers})
  endforeach()
  quarn_check_includes(${exe} FILES ${test_files} ALLOWED ${target} ${lib_deps} ${ARG_DEPS} quarn_testkit)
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
  # The paths the program reads (quarn_testkit/paths.hpp) are written into
  # one source of its own, never onto the compile lines: the compiler cache
  # makes the paths of include folders relative but not those inside
  # definitions, so a definition naming this checkout would make every test
  # source, and the precompiled header, compile again in a clone elsewhere.
  # quarn_test_path adds the paths a program needs beyond these two.
  quarn_test_path(${exe} source_dir "${CMAKE_SOURCE_DIR}")
  quarn_test_path(${exe} test_data_dir "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  set(paths_source ${CMAKE_CURRENT_BINARY_DIR}/${exe}_paths.cpp)
  file(GENERATE OUTPUT ${paths_source} CONTENT
"// Written by the build: where this test program finds what it reads and runs.
#include \"quarn_testkit/paths.hpp\"
#define QUARN_TEST_PATH(name, value) const char* quarn_testkit::paths::name() { return value; }
$<GENEX_EVAL:$<JOIN:$<TARGET_PROPERTY:${exe},QUARN_TEST_PATHS>,\n>>
")
  target_sources(${exe} PRIVATE ${paths_source})
  set_source_files_properties(${paths_source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  # PROCESSORS: what one test case keeps busy (a test that starts the
  # programs and an X server of its own), so that a parallel run does not
  # start more of them at once than the machine has cores for.
  if(ARG_XVFB)
    # Window tests run against a private X server of their own.
    quarn_test_batches(${exe} "${target}." EXECUTOR "${CMAKE_SOURCE_DIR}/cmake/xvfb-run.sh" LABELS gui
      PROCESSORS "${ARG_PROCESSORS}")
  else()
    quarn_test_batches(${exe} "${target}.")
  endif()
endfunction()

# quarn_test_batches(<test program> <prefix> [EXECUTOR <command>] [LABELS ...] [PROCESSORS <n>])
# Registers the program's cases with CTest once it is linked: each suite as
# "<prefix><Suite>", run in one start of the program, and each case of a
# value-parameterised suite as "<prefix><Suite>.<Case>/<param>" (see
# cmake/test_batches.cmake). A program that skips every case it ran exits
# with 77, which CTest reports as skipped.
function(quarn_test_batches exe prefix)
  cmake_parse_arguments(ARG "" "EXECUTOR;PROCESSORS" "LABELS" ${ARGN})
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_batches.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake")
  add_custom_command(TARGET ${exe} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${exe}>" -D "TEST_EXECUTOR=${ARG_EXECUTOR}"
      -D "TEST_PREFIX=${prefix}" -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "TEST_LABELS=${ARG_LABELS}"
      -D "TEST_PROCESSORS=${ARG_PROCESSORS}" -D "CTEST_FILE=${ctest_file}" -P "${CMAKE_SOURCE_DIR}/cmake/test_batches.cmake"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# ICU as every library links it: the shared copy, except in a program that
# takes ICU from its archives (quarn_static_archives with icuuc and icudata),
# where the archives on its link line serve every library and no shared copy
# may be named at all (lld would bind to it whatever was not yet asked for;
# and the shared data library with the code taken from its archive costs a
# copy of all 30 MB of ICU's data at every start, since the code reads that
# table as its own). The choice is made for the program being linked, so
# tests and the desktop program keep the shared copy.
find_package(ICU REQUIRED COMPONENTS uc)
add_library(quarn_icu INTERFACE)
target_link_libraries(quarn_icu INTERFACE
  "$<$<NOT:$<IN_LIST:icuuc,$<TARGET_PROPERTY:QUARN_STATIC_ARCHIVES>>>:ICU::uc>")

# quarn_static_archives(<program> LIBS <name>... [ALSO <name>...])
# In release builds linked by lld, the program takes the libraries LIBS
# from their static archives (lib<name>.a) and ALSO names what those
# archives need in turn; -Wl,--as-needed then drops the shared copies the
# program's libraries still name. Each shared library the dynamic loader maps
# and binds costs every run of the program before `main`, and these are
# small. Archives on the link line before any shared library are what lld
# binds their symbols to; the check after the link fails the build if a
# shared copy is still needed, since a program bound to both copies of a
# library would mix their states. The archives' symbols stay the program's
# own (--exclude-libs): exported, they filled its dynamic symbol table with
# some 5,000 names, and a library opened later bound to these copies instead
# of its own (libsystemd, which comes with libcups, to the program's zstd).
# Without every archive, nothing changes.
function(quarn_static_archives target)
  cmake_parse_arguments(ARG "" "" "LIBS;ALSO" ${ARGN})
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR NOT LLD_PROGRAM)
    return()
  endif()
  set(archives)
  set(archive_names)
  foreach(name IN LISTS ARG_LIBS ARG_ALSO)
    find_library(QUARN_ARCHIVE_${name} NAMES lib${name}.a)
    if(NOT QUARN_ARCHIVE_${name})
      message(STATUS "${target}: no lib${name}.a, so its libraries stay shared")
      return()
    endif()
    list(APPEND archives ${QUARN_ARCHIVE_${name}})
    list(APPEND archive_names lib${name}.a)
  endforeach()
  list(JOIN archive_names ":" excluded)
  target_link_options(${target} PRIVATE LINKER:--as-needed LINKER:--exclude-libs=${excluded} ${archives})
  set_property(TARGET ${target} PROPERTY QUARN_STATIC_ARCHIVES ${ARG_LIBS} ${ARG_ALSO})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DPROGRAM=$<TARGET_FILE:${target}>
            "-DNAMES=${ARG_LIBS};${ARG_ALSO}" -P ${CMAKE_SOURCE_DIR}/cmake/static_archives_check.cmake
    VERBATIM)
endfunction()

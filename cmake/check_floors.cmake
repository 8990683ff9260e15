# cmake -DROOT=<library dir> -DPREFIX=<public include prefix> -DFLOORS=<floors file> -DSTAMP=<file>
#       -P check_floors.cmake
#
# Fails when a file of the library includes a header of a folder on its own
# floor or above. The floors file gives every folder of include/<prefix>/ and
# src/ a floor ("folder floor" a line, 0 at the bottom, # starts a comment):
# a folder reads only folders below it, so the library's folders can be read
# and built bottom up and no change low down waits on one high up. A folder
# the file does not name fails the check too, so a new folder is placed on
# purpose. Files at the top of include/<prefix>/ or src/ (the module's own
# start) sit above every floor. A line "upward FILE INCLUDE" (FILE relative to
# the library's folder) lets one known include that still runs up pass until
# it is mended; one that no longer exists fails the check, so the list only
# shrinks.

cmake_policy(VERSION 3.25)

file(STRINGS ${FLOORS} floor_lines)
set(known)
set(upward)
set(upward_seen)
foreach(line IN LISTS floor_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^upward[ \t]+([^ \t]+)[ \t]+([^ \t]+)$")
    list(APPEND upward "${CMAKE_MATCH_1}>${CMAKE_MATCH_2}")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Za-z0-9_]+)[ \t]+([0-9]+)$")
    message(FATAL_ERROR "${FLOORS}: not \"folder floor\": ${line}")
  endif()
  set(floor_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  list(APPEND known ${CMAKE_MATCH_1})
endforeach()

set(bases ${ROOT}/include/${PREFIX} ${ROOT}/src)
set(problems)
foreach(base IN LISTS bases)
  file(GLOB_RECURSE files RELATIVE ${base} ${base}/*.hpp ${base}/*.cpp ${base}/*.h ${base}/*.inc)
  foreach(rel IN LISTS files)
    if(NOT rel MATCHES "^([^/]+)/")
      continue()
    endif()
    set(from ${CMAKE_MATCH_1})
    if(NOT from IN_LIST known)
      list(APPEND problems "${base}/${from}/: the folder has no floor in ${FLOORS}")
      list(APPEND known ${from})
      set(floor_${from} 1000000)
      continue()
    endif()
    file(STRINGS ${base}/${rel} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
      set(to)
      if(target MATCHES "^${PREFIX}/([^/]+)/")
        set(to ${CMAKE_MATCH_1})
      elseif(target MATCHES "^([^/]+)/" AND EXISTS ${ROOT}/src/${target})
        set(to ${CMAKE_MATCH_1})
      endif()
      if(NOT to OR to STREQUAL from)
        continue()
      endif()
      if(NOT DEFINED floor_${to})
        list(APPEND problems "${base}/${rel}: includes ${target}, whose folder has no floor")
      elseif(NOT floor_${to} LESS floor_${from})
        file(RELATIVE_PATH here ${ROOT} ${base}/${rel})
        if("${here}>${target}" IN_LIST upward)
          list(APPEND upward_seen "${here}>${target}")
          continue()
        endif()
        list(APPEND problems "${base}/${rel}: ${from} (floor ${floor_${from}}) includes ${target} (${to}, floor ${floor_${to}})")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(known_up IN LISTS upward)
  if(NOT known_up IN_LIST upward_seen)
    string(REPLACE ">" " " known_up "${known_up}")
    list(APPEND problems "upward ${known_up}: no longer included; take the line out of ${FLOORS}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Includes that do not run down the floors of ${FLOORS}:\n  ${text}")
endif()
file(TOUCH ${STAMP})

# cmake -DTARGET=<name> -DALLOWED=<a;b;...> -DPUBLIC_ONLY=<a;b;...> -DFILES=<list file>
#       -DPUBLIC_FILES=<list file> -DSTAMP=<file> -P check_includes.cmake
#
# Fails when a file includes a header of a project library (quarn_*, weft_*)
# or of fmt or nlohmann_json that its target does not declare. Libraries a
# dependency makes visible through its own public headers still count as
# undeclared here: linking privately hides only what no public header
# shows, and this check covers the rest. Public headers may use only the
# target's public dependencies, or the target's clients could not read them.

cmake_policy(VERSION 3.25)

function(prefix_of item out)
  if(item MATCHES "^fmt::")
    set(${out} fmt PARENT_SCOPE)
  elseif(item MATCHES "^nlohmann_json::")
    set(${out} nlohmann PARENT_SCOPE)
  else()
    set(${out} ${item} PARENT_SCOPE)
  endif()
endfunction()

function(check_files list_file allowed_items what)
  set(allowed)
  foreach(item IN LISTS allowed_items)
    prefix_of(${item} p)
    list(APPEND allowed ${p})
  endforeach()
  file(STRINGS ${list_file} files)
  set(problems)
  foreach(f IN LISTS files)
    if(NOT EXISTS "${f}")
      continue()
    endif()
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](quarn_[A-Za-z0-9_]+|weft_[A-Za-z0-9_]+|fmt|nlohmann)/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([A-Za-z0-9_]+)/.*" "\\1" p "${line}")
      if(NOT p IN_LIST allowed)
        list(APPEND problems "${f}: ${p} (${line})")
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "${TARGET} ${what}:\n  ${text}")
  endif()
endfunction()

check_files(${FILES} "${ALLOWED}" "uses libraries it does not declare")
if(PUBLIC_FILES)
  check_files(${PUBLIC_FILES} "${PUBLIC_ONLY}" "shows in its public headers libraries it links privately")
endif()
file(TOUCH ${STAMP})

# Lists the symbols the script engine library leaves undefined (those it
# takes from the program that loads it) for the programs' links, twice: as a
# dynamic list, which exports them, and as a linker script of EXTERN lines,
# which makes the link take in the archive members that define them even
# when the program itself never calls them.
#   cmake -DNM=nm -DLIBRARY=lib.so -DOUTPUT=list -DEXTERN=script -P engine_symbols.cmake
# Weak references (the toolchain's optional hooks) are left out: nothing
# has to define them.
execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list the symbols of ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n ]+ U" strong "${listing}")
list(TRANSFORM strong REPLACE " U$" "")
list(TRANSFORM strong REPLACE "@.*" "")
list(JOIN strong "\n" symbols)
string(REGEX REPLACE "\n+$" "" symbols "${symbols}")
string(REPLACE "\n" ";\n  " list "${symbols}")
string(REPLACE "\n" ")\nEXTERN(" extern "${symbols}")

# Written only when they changed, so that the programs are linked again only then.
function(write_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()
write_changed(${OUTPUT} "{\n  ${list};\n};\n")
write_changed(${EXTERN} "EXTERN(${extern})\n")

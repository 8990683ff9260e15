# Fails when PROGRAM still needs the shared copy of a library named in NAMES
# (lib<name>.so...), which it should take from its static archive.
#   cmake -DREADELF=readelf -DPROGRAM=file "-DNAMES=a;b" -P static_archives_check.cmake
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} could not read ${PROGRAM}")
endif()
foreach(name IN LISTS NAMES)
  if(dynamic MATCHES "\\[lib${name}\\.so")
    message(FATAL_ERROR "${PROGRAM} still needs the shared lib${name}: some of its symbols were bound "
                        "to it before the static archive was read, so the program would hold two copies")
  endif()
endforeach()

# Writes a C++ source holding the text of each UI catalog, so the program
# never reads a catalog from disk.
# Inputs: CATALOG_DIR, OUTPUT, CODES (language codes, passed with | separators).
string(REPLACE "|" ";" codes "${CODES}")
set(body "// Generated from the UI catalogs; do not edit.\n#include <string_view>\n\nnamespace quarn_desktop::i18n::embedded {\n\n")
string(APPEND body "std::string_view catalog_text(std::string_view code) {\n")
foreach(code IN LISTS codes)
  set(file "${CATALOG_DIR}/${code}.tsv")
  file(READ "${file}" text)
  string(FIND "${text}" ")quarncatalog\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the text that ends the embedded literal")
  endif()
  string(APPEND body "  if (code == \"${code}\") return R\"quarncatalog(${text})quarncatalog\";\n")
endforeach()
string(APPEND body "  return {};\n}\n\n}  // namespace quarn_desktop::i18n::embedded\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)

# Run after a test program is linked (cmake -P): lists its cases and writes
# the CTest file that registers them, one test per suite. Every test of a
# suite then shares one start of the program, which under the sanitizers
# costs more than most cases (their runtime maps and poisons hundreds of
# megabytes before main). Cases of a value-parameterised suite (named
# "Case/param") stay one test each: they are the tables over the corpus,
# written as cases so that they run side by side.
#
# In: TEST_EXECUTABLE, TEST_EXECUTOR (may be empty), TEST_PREFIX,
# TEST_WORKING_DIR, TEST_LABELS, TEST_PROCESSORS (may be empty), CTEST_FILE.

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}${listing_errors}")
endif()

# Names go into the file as bracket arguments, which nothing in a name
# can end.
function(quoted out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

set(properties WORKING_DIRECTORY "${TEST_WORKING_DIR}" SKIP_RETURN_CODE 77)
if(TEST_LABELS)
  list(APPEND properties LABELS "${TEST_LABELS}")
endif()
if(TEST_PROCESSORS)
  list(APPEND properties PROCESSORS "${TEST_PROCESSORS}")
endif()
set(property_text "")
foreach(p IN LISTS properties)
  quoted(q "${p}")
  string(APPEND property_text " ${q}")
endforeach()
set(command_text "")
foreach(part IN ITEMS ${TEST_EXECUTOR} "${TEST_EXECUTABLE}")
  quoted(q "${part}")
  string(APPEND command_text " ${q}")
endforeach()

set(script "# Written by test_batches.cmake from the program's own list of tests.\n")
function(add_one name filter)
  quoted(n "${TEST_PREFIX}${name}")
  quoted(f "--gtest_filter=${filter}")
  string(APPEND script "add_test(${n}${command_text} ${f} --gtest_also_run_disabled_tests)\n")
  string(APPEND script "set_tests_properties(${n} PROPERTIES${property_text})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

# A semicolon would split CMake's list of lines; no test name holds one
# that gtest prints unescaped outside a parameter comment.
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(suite_added FALSE)
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main\\(\\)" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^  ")
    # "Suite." or "Suite/0.  # TypeParam = ..."
    string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
    set(suite_added FALSE)
    continue()
  endif()
  string(STRIP "${line}" case)
  string(REGEX REPLACE " +#.*" "" case "${case}")
  math(EXPR count "${count} + 1")
  if(case MATCHES "/")
    add_one("${suite}.${case}" "${suite}.${case}")
  elseif(NOT suite_added)
    add_one("${suite}" "${suite}.*")
    set(suite_added TRUE)
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests")
endif()

file(WRITE "${CTEST_FILE}" "${script}")

# Read by CTest (TEST_INCLUDE_FILES) for a test binary registered with ambio_add_test(EACH_CASE):
# adds one test per GoogleTest case, named <binary>.<Suite>.<Case>, so that the cases of a long
# binary run in parallel. The caller sets name, executable, command (the wrappers, then the
# binary's place), args, list_command, labels, timeout, environment, run_serial and cases_file.
# The case list is read from the binary once after each build of it.
if(NOT EXISTS "${executable}")
  add_test("${name}_NOT_BUILT" "${name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${cases_file}" OR "${executable}" IS_NEWER_THAN "${cases_file}")
  execute_process(COMMAND ${list_command} "${executable}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
  set(cases)
  if(status EQUAL 0)
    string(REPLACE ";" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE " *#.*" "" line "${line}")
      if(line MATCHES "^  +([^ ]+)$")
        list(APPEND cases "${suite}${CMAKE_MATCH_1}")
      elseif(line MATCHES "^([^ ]+\\.)$")
        set(suite "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  if(NOT cases)
    # The list could not be read: the binary runs whole, and shows why.
    set(cases "*")
  endif()
  file(WRITE "${cases_file}" "${cases}")
endif()

file(READ "${cases_file}" cases)
foreach(case IN LISTS cases)
  if(case STREQUAL "*")
    set(test "${name}")
  else()
    set(test "${name}.${case}")
  endif()
  add_test("${test}" ${command} "--gtest_filter=${case}" ${args})
  set_tests_properties("${test}" PROPERTIES LABELS "${labels}" TIMEOUT "${timeout}" ENVIRONMENT "${environment}"
                       RUN_SERIAL "${run_serial}")
endforeach()

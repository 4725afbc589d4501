# Fails when a test run in parts (korvane_add_test PARTS) has a test function that no part
# names, or a part names a function the test does not have: a new test function must never go
# unrun because the list was not updated.
# cmake -DPROGRAM=<test program> -DFUNCTIONS=<the parts' functions, ,-separated> -P PartsCover.cmake
string(REPLACE "," ";" FUNCTIONS "${FUNCTIONS}")
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} -functions OUTPUT_VARIABLE listed RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${result})")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*\\(\\)" listed "${listed}")
string(REPLACE "()" "" listed "${listed}")
foreach(f IN LISTS listed)
  if(NOT f IN_LIST FUNCTIONS)
    message(FATAL_ERROR "${f} is in no part: add it to the PARTS of its test")
  endif()
endforeach()
foreach(f IN LISTS FUNCTIONS)
  string(REGEX REPLACE ":.*" "" f "${f}")
  if(NOT f IN_LIST listed)
    message(FATAL_ERROR "a part names ${f}, which is not a test function")
  endif()
endforeach()
message(STATUS "every test function of ${PROGRAM} is in a part")

# A program stuck after its run has ended ends by itself within the bound, with the status it
# was given and a note on standard error; what it printed before stays. Run with
# -DPROGRAM=<exit_bound_probe> and, for a cross build, -DEMULATOR=<wine-run>.
set(status 3)
string(TIMESTAMP start "%s")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} 300 ${status}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
string(TIMESTAMP end "%s")
if(NOT result STREQUAL "${status}")
  message(FATAL_ERROR "ended with '${result}' after ${start}..${end} s, not ${status}\n${err}")
endif()
if(NOT out MATCHES "^the transfer's last line\r?\n$")
  message(FATAL_ERROR "standard output was '${out}'")
endif()
if(NOT err MATCHES "had not ended 300 ms later")
  message(FATAL_ERROR "no note on standard error: '${err}'")
endif()

# cmake -DPROGRAM=<file.exe> -DOBJDUMP=<objdump> -P SystemDllsOnly.cmake
# Fails when a Windows program needs a DLL of MinGW's runtime (libstdc++, libgcc,
# libwinpthread): copied alone onto a PC it would not start. Fails as well when it finds no DLL
# at all, so that a reading that went wrong cannot pass.
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the DLLs of ${PROGRAM} (${rc})")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
if(NOT entries)
  message(FATAL_ERROR "found no DLLs in ${PROGRAM}:\n${dump}")
endif()
message(STATUS "${PROGRAM} needs: ${entries}")
foreach(entry IN LISTS entries)
  if(entry MATCHES "lib(stdc\\+\\+|gcc|winpthread)")
    message(FATAL_ERROR "${PROGRAM} needs MinGW's ${entry}: link it statically")
  endif()
endforeach()

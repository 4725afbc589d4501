# cmake -DLOCALEDEF=<program> -DOUT=<folder> -DLOCALES=<a,b,...> -P MakeLocales.cmake
# Compiles the locales a test sets into OUT (read through LOCPATH), so the test does not
# depend on the locales the machine has installed. A locale already there is kept.
string(REPLACE "," ";" LOCALES "${LOCALES}")
foreach(name IN LISTS LOCALES)
  if(EXISTS "${OUT}/${name}.UTF-8/LC_TIME")
    continue()
  endif()
  execute_process(COMMAND "${LOCALEDEF}" -i ${name} -f UTF-8 "${OUT}/${name}.UTF-8"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT EXISTS "${OUT}/${name}.UTF-8/LC_TIME")
    message(FATAL_ERROR "localedef could not make ${name}.UTF-8 (${result})")
  endif()
endforeach()
file(TOUCH "${OUT}/stamp")

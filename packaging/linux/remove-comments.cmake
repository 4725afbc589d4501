# Run by CPack once the package's files are in its staging folder, after they were stripped:
# removes from the programs the .comment section (the compiler's name and version), which no
# one needs at run time, as Debian's own packages are built.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_KORVANE_OBJCOPY}" --remove-section=.comment "${program}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot remove the .comment section of ${program}")
  endif()
endforeach()

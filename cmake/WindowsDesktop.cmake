# Installing and packaging the window program built on a Windows PC with Qt 6.5 or later from
# Qt's installer (CMakePresets.json: windows-msvc, windows-mingw; included by
# cmake/Packaging.cmake). Not built on this project's Debian machines: Debian has no Qt for
# Windows. The installation is one folder: korvane-utility.exe and
# korvane.exe, help.txt, and the Qt libraries and plugins windeployqt copies beside them.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

# windeployqt comes with Qt, in the bin folder beside its CMake packages.
find_program(KORVANE_WINDEPLOYQT windeployqt HINTS "${Qt6_DIR}/../../../bin" REQUIRED)
install(CODE "
  execute_process(
    COMMAND \"${KORVANE_WINDEPLOYQT}\" --no-translations --no-system-d3d-compiler
            \"\${CMAKE_INSTALL_PREFIX}/korvane-utility.exe\"
    COMMAND_ERROR_IS_FATAL ANY)
")

# cpack: a zip and, with NSIS installed, an installer (cpack -G ZIP for the zip alone).
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME korvane-utility-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Korvane Utility")
set(CPACK_PACKAGE_EXECUTABLES korvane-utility "Korvane Utility")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

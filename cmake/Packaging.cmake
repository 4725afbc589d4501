# Packages made by CPack from what `cmake --install` installs.
#
# A native Linux build with the window program makes a Debian package, korvane-utility, of the
# three programs, help.txt, the menu entry with its icon, the AppStream description and the
# manual pages:
#   cpack --config <build>/CPackConfig.cmake -B dist
# (./scripts/package does that from a Release tree). The cross build for Windows makes a zip (below).

set(CPACK_PACKAGE_NAME korvane-utility)
set(CPACK_PACKAGE_VENDOR "The Korvane Utility developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "back up and restore a Korvane mixer water controller")
set(CPACK_PACKAGE_CONTACT
    "Korvane Utility maintainers <maintainers@users.noreply.c-seed-7e3cd90b.example>")
# A package carries no debug symbols: they stay in the build tree.
set(CPACK_STRIP_FILES ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND TARGET korvane-utility)
  add_subdirectory(${PROJECT_SOURCE_DIR}/packaging/linux ${PROJECT_BINARY_DIR}/packaging/linux)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # korvane-utility_<version>_<architecture>.deb
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the programs link come from dpkg-shlibdeps. Qt loads its platform plugins at
  # run time, which shlibdeps cannot see, and Qt's own packages only recommend them: without
  # them the window cannot open.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
A desktop utility for the Korvane mixer water controller, for the plant
technicians who service it. Over the controller's RS-232 line (9600 baud,
no parity, 8 data bits, 1 stop bit) it backs up and restores the
controller's memory (nine section files in a backup folder) and its
recipes (one tab-separated file), and downloads the mix log into a text
file.

The package holds three programs on one core: korvane-utility, the window
program; korvane, the same transfers from the command line for scripted
and scheduled jobs; and korvane-sim, a simulated controller on a
pseudo-terminal for trying every button without a controller, for training
and for tests.

To open a serial port the user must be in the dialout group.]=])
  set(CPACK_KORVANE_OBJCOPY "${CMAKE_OBJCOPY}")
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/linux/remove-comments.cmake)
  # Directories the package makes are rwxr-xr-x whatever the umask of the build.
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
elseif(WIN32 AND CMAKE_CROSSCOMPILING)
  # korvane.exe cross-built with MinGW-w64: cpack in the build folder makes
  # korvane-<version>-win64.zip, korvane.exe with help.txt and the README in one folder.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME korvane-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

include(CPack)

# What the cross build for Windows adds (included from the top level when cross-compiling
# with cmake/mingw-w64-x86_64.cmake).

# Asio and doctest are header-only and come from the build machine's Debian packages. The
# compiler sees them through a folder of links to those headers alone: all of /usr/include
# would hand MinGW the build machine's C library headers.
set(KORVANE_HOST_INCLUDE_DIR /usr/include CACHE PATH
  "Where the build machine's Asio (asio.hpp, asio/) and doctest (doctest/) headers are")
set(KORVANE_DEPS_INCLUDE_DIR ${CMAKE_BINARY_DIR}/deps/usr/include)
file(MAKE_DIRECTORY ${KORVANE_DEPS_INCLUDE_DIR})
foreach(header asio.hpp asio doctest)
  if(NOT EXISTS ${KORVANE_HOST_INCLUDE_DIR}/${header})
    message(FATAL_ERROR "${KORVANE_HOST_INCLUDE_DIR}/${header} is missing: install libasio-dev "
      "and doctest-dev (./scripts/build-windows does)")
  endif()
  file(CREATE_LINK ${KORVANE_HOST_INCLUDE_DIR}/${header} ${KORVANE_DEPS_INCLUDE_DIR}/${header}
    SYMBOLIC)
endforeach()
include_directories(SYSTEM ${KORVANE_DEPS_INCLUDE_DIR})
# find_path(asio.hpp) and the like find the staged headers too.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_BINARY_DIR}/deps)

# Runs a program of this build under Wine: the tests' emulator, and a way to try korvane.exe
# (build-windows/wine-run build-windows/bin/korvane.exe --help).
set(KORVANE_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_SOURCE_DIR}/scripts/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

# A Windows installation is one folder: korvane-utility.exe and korvane.exe with help.txt (and
# config.ini where the folder can be written) beside them. scripts/package-windows makes the
# installer and the zip of it.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "")
install(FILES ${CMAKE_SOURCE_DIR}/app/help.txt ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

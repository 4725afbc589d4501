# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads), run under Wine.
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
# Everything is linked statically, so korvane.exe and korvane-utility.exe need none of MinGW's
# DLLs beside them. What needs no Qt builds this way (KORVANE_CORE_ONLY is ON: Debian has no Qt
# for MinGW): the core, the form, the Win32 window (win/) and their tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER ${KORVANE_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER ${KORVANE_MINGW_TRIPLET}-gcc-posix)
find_program(CMAKE_RC_COMPILER ${KORVANE_MINGW_TRIPLET}-windres)

# Windows 7 and later: the API level Asio's serial port and the console handler need.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries and headers come from MinGW's own tree and from the header-only libraries the
# build stages in <build>/deps/include (Asio and doctest alone, never all of /usr/include).
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and other programs run through Wine, with its prefix inside the build folder.
# (build-windows/wine-run is written by cmake/WindowsBuild.cmake.)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# Cross-builds for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake
#
# The project links MinGW builds statically, so lossless.exe runs on its own
# with no DLL beside it. Where Wine is found (Debian: wine64), CTest runs the
# cross-built tests through it, in a Wine prefix of the build's own
# (LOSSLESS_WINEPREFIX) with Wine's diagnostics turned off.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model
# of these compilers lacks.
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

# Headers, libraries and packages come from the cross environment only, never
# from the build machine; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(LOSSLESS_WINE NAMES wine64 wine PATHS /usr/lib/wine
             DOC "Wine, to run the cross-built tests")
if(LOSSLESS_WINE)
  set(LOSSLESS_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
      "The Wine prefix the cross-built tests run in")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEDEBUG=-all "WINEPREFIX=${LOSSLESS_WINEPREFIX}" "${LOSSLESS_WINE}")
endif()

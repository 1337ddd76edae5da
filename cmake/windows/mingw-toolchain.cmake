# The part of the two MinGW-w64 toolchain files that they share. Set before
# including: BKZOVA_MINGW_TRIPLE and BKZOVA_MINGW_PRESET (the preset whose
# dependency prefix this toolchain searches by default).
#
# Debian's posix thread variants of the compilers are used: GoogleTest needs
# std::mutex, which the win32 thread variants lack.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${BKZOVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BKZOVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BKZOVA_MINGW_TRIPLE}-windres)

# Libraries, headers and packages come only from the target's sysroot and from
# the prefix that holds the target's own expat and GoogleTest, never from the
# host (whose x86_64 Linux expat would otherwise be found).
# scripts/lib/windows.sh fills the default prefix.
if(DEFINED ENV{BKZOVA_WIN_PREFIX})
  set(BKZOVA_WIN_PREFIX $ENV{BKZOVA_WIN_PREFIX})
else()
  get_filename_component(BKZOVA_WIN_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../../build/${BKZOVA_MINGW_PRESET}-deps/prefix
                         ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${BKZOVA_MINGW_TRIPLE} ${BKZOVA_WIN_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${BKZOVA_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their C and C++ runtimes inside, so that they run with no
# MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

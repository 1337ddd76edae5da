# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BKZOVA_MINGW_TRIPLE i686-w64-mingw32)
set(BKZOVA_MINGW_PRESET mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/windows/mingw-toolchain.cmake)

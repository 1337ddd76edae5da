# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BKZOVA_MINGW_TRIPLE x86_64-w64-mingw32)
set(BKZOVA_MINGW_PRESET mingw64)
include(${CMAKE_CURRENT_LIST_DIR}/windows/mingw-toolchain.cmake)

# Builds the zip's CMake consumer in Microsoft's way, with clang-cl and
# lld-link, so that CMake's MSVC rules pick bkZova.lib: no Windows SDK and no
# C runtime here, hence no default libraries, manifest or compiler check.
# Set on the command line: BKZOVA_CLANG_CL, BKZOVA_LLD_LINK and
# BKZOVA_MSVC_TARGET (i686-pc-windows-msvc or x86_64-pc-windows-msvc).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${BKZOVA_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${BKZOVA_MSVC_TARGET})
set(CMAKE_LINKER ${BKZOVA_LLD_LINK})
set(CMAKE_C_COMPILER_WORKS TRUE)
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_C_FLAGS_INIT "/GS- -fno-builtin")
set(CMAKE_EXE_LINKER_FLAGS_INIT "/nodefaultlib /entry:mainCRTStartup /subsystem:console /manifest:no")

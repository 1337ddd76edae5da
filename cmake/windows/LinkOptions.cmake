# How the DLL is linked beyond its inputs: the PDB, the bytes that would
# differ between two builds, the Windows version it declares, and the
# hardening that this toolchain can give without new imports. Included by
# Windows.cmake.

# The oldest Windows that has every function the DLL imports: GetTickCount64
# (from the thread runtime) came with Windows Vista, 6.0. The PE headers
# declare it as the subsystem and operating-system version, README.txt states
# it, and the zip test derives it from the import table again.
set(BKZOVA_WINDOWS_MIN_VERSION 6.0)
set(BKZOVA_WINDOWS_MIN_NAME "Windows Vista")

# Whether -fstack-protector-strong links without a new import. GCC's own
# libssp seeds its guard with CryptGenRandom from ADVAPI32.dll, which the DLL
# must not import; a MinGW-w64 runtime with its own guard needs nothing more.
# So a probe DLL is linked the way bkZova.dll is, and its imports decide.
function(bkzova_windows_stack_protector out_var)
  set(dir ${CMAKE_BINARY_DIR}/stack-protector-probe)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/probe.c "#include <string.h>\n__declspec(dllexport) int probe(const char* text) {\n"
                            "  char copy[64];\n  strcpy(copy, text);\n  return (int)strlen(copy);\n}\n")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -O2 -fstack-protector-strong -static -shared probe.c -o probe.dll
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  set(usable FALSE)
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p probe.dll WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE listing)
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${listing}")
    string(TOLOWER "${imports}" imports)
    list(REMOVE_ITEM imports "dll name: kernel32.dll" "dll name: msvcrt.dll")
    if(NOT imports)
      set(usable TRUE)
    endif()
  endif()
  set(${out_var} ${usable} PARENT_SCOPE)
endfunction()

function(bkzova_windows_link_options target)
  string(REPLACE "." ";" version_parts ${BKZOVA_WINDOWS_MIN_VERSION})
  list(GET version_parts 0 major)
  list(GET version_parts 1 minor)
  # The PDB beside the DLL, tied to it by the GUID and age in the DLL's debug
  # directory (a hash of the image, so that it is the same in every build).
  # No link time stamp in the headers; the declared Windows version.
  target_link_options(${target} PRIVATE "-Wl,--pdb=$<TARGET_FILE_DIR:${target}>/bkZova.pdb"
                      -Wl,--no-insert-timestamp
                      "-Wl,--major-subsystem-version,${major},--minor-subsystem-version,${minor}"
                      "-Wl,--major-os-version,${major},--minor-os-version,${minor}")
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES $<TARGET_FILE_DIR:${target}>/bkZova.pdb)
  # 32-bit: GCC's i686 code unwinds C++ exceptions with DWARF tables, and
  # nothing linked in registers a structured exception handler, so the image
  # says that it has none (NO_SEH) instead of carrying a SafeSEH table.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--no-seh)
  endif()
  bkzova_windows_stack_protector(stack_protector)
  set(BKZOVA_WINDOWS_STACK_PROTECTOR ${stack_protector} CACHE INTERNAL "")
  if(stack_protector)
    target_compile_options(${target} PRIVATE -fstack-protector-strong)
    target_link_options(${target} PRIVATE -fstack-protector-strong)
  endif()
endfunction()

# The 32-bit Windows build: included by the top-level CMakeLists.txt before it
# looks for expat, on WIN32 only.

# expat is the static library built for the target (scripts/lib/windows.sh).
# Its own package target carries XML_STATIC to its users, which the target
# that CMake's FindEXPAT would make does not; under the EXPAT::EXPAT name the
# rest of the build links it unchanged.
find_package(expat CONFIG REQUIRED)
add_library(EXPAT::EXPAT ALIAS expat::expat)

set(BKZOVA_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(BKZOVA_DEF_FILE ${CMAKE_BINARY_DIR}/bkZova.def)

# The module definition file: the 26 functions under their undecorated names,
# from the same export table that the Linux build checks against.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../exports.txt bkzova_export_names)
list(JOIN bkzova_export_names "\n    " bkzova_def_body)
file(CONFIGURE OUTPUT ${BKZOVA_DEF_FILE}
     CONTENT "LIBRARY bkZova.dll\nEXPORTS\n    ${bkzova_def_body}\n" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../exports.txt)

# Programs built for the target run under Wine, each in the build tree's own
# prefix, with the DLL's directory on the search path.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(BKZOVA_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${BKZOVA_WINEPREFIX}
                                    ${CMAKE_BINARY_DIR})
endif()

# bkZova.dll: no "lib" prefix; expat and the C, C++ and thread runtimes linked
# in, so that it needs only Windows' own DLLs; every symbol resolved at link
# time; the exports exactly those of the module definition file.
function(bkzova_windows_dll target)
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  if(MINGW)
    # A Release DLL leaves out the static runtimes' debugging sections.
    target_link_options(${target} PRIVATE -static -Wl,--no-undefined ${BKZOVA_DEF_FILE}
                        $<$<CONFIG:Release,MinSizeRel>:-s>)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${BKZOVA_DEF_FILE})
  endif()
  bkzova_windows_zip(${target})
  set(BKZOVA_WINDOWS_ZIP ${BKZOVA_WINDOWS_ZIP} PARENT_SCOPE)
  set(BKZOVA_WINDOWS_ZIP_NAME ${BKZOVA_WINDOWS_ZIP_NAME} PARENT_SCOPE)
endfunction()

# The zip for Windows users: the DLL, the header, the .def, and import
# libraries for MinGW and MSVC. Made on every build; the tests unpack it.
function(bkzova_windows_zip target)
  # llvm-dlltool writes the short import format of Microsoft's own tools;
  # MinGW's dlltool takes the same options and writes a form they also read.
  find_program(BKZOVA_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool
               REQUIRED)
  set(name bkZova-${PROJECT_VERSION}-win32)
  set(BKZOVA_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${name}.zip PARENT_SCOPE)
  set(BKZOVA_WINDOWS_ZIP_NAME ${name} PARENT_SCOPE)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${name}.zip
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DDLL=$<TARGET_FILE:${target}>
            -DIMPORT_LIB=$<TARGET_LINKER_FILE:${target}> -DHEADER=${PROJECT_SOURCE_DIR}/include/bkZova.h
            -DDEF=${BKZOVA_DEF_FILE} -DDLLTOOL=${BKZOVA_DLLTOOL} -DSTAGE=${CMAKE_BINARY_DIR}/zip-stage
            -DZIP=${CMAKE_BINARY_DIR}/${name}.zip -P ${BKZOVA_WINDOWS_DIR}/make_zip.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/include/bkZova.h ${BKZOVA_DEF_FILE}
            ${BKZOVA_WINDOWS_DIR}/make_zip.cmake
    COMMENT "Packing ${name}.zip"
    VERBATIM)
  add_custom_target(windows_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/${name}.zip)
endfunction()

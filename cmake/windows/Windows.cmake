# The Windows build, 32-bit or 64-bit by the toolchain: included by the
# top-level CMakeLists.txt before it looks for expat, on WIN32 only.

# expat is the static library built for the target (scripts/lib/windows.sh).
# Its own package target carries XML_STATIC to its users, which the target
# that CMake's FindEXPAT would make does not; under the EXPAT::EXPAT name the
# rest of the build links it unchanged.
find_package(expat CONFIG REQUIRED)
add_library(EXPAT::EXPAT ALIAS expat::expat)

set(BKZOVA_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/LinkOptions.cmake)
set(BKZOVA_DEF_FILE ${CMAKE_BINARY_DIR}/bkZova.def)

# The target's names: the zip's suffix and README, the machine for the import library,
# Wine's prefix architecture.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(BKZOVA_WINDOWS_BITS 64)
  set(BKZOVA_WINDOWS_MACHINE x64)
  set(BKZOVA_DLLTOOL_MACHINE i386:x86-64)
  set(BKZOVA_WINE_ARCH win64)
  set(BKZOVA_WINDOWS_OTHER_ZIP_NOTE "A 32-bit process needs bkZova-${PROJECT_VERSION}-win32.zip.")
else()
  set(BKZOVA_WINDOWS_BITS 32)
  set(BKZOVA_WINDOWS_MACHINE x86)
  set(BKZOVA_DLLTOOL_MACHINE i386)
  set(BKZOVA_WINE_ARCH win32)
  set(BKZOVA_WINDOWS_OTHER_ZIP_NOTE
      "That holds on 64-bit Windows too: a 64-bit process (the usual Python, an AnyCPU .NET program) needs bkZova-${PROJECT_VERSION}-win64.zip.")
endif()

# The expat that the dependency prefix holds: the Debian version it was built
# from, recorded there by scripts/lib/windows.sh, and its licence text.
set(BKZOVA_EXPAT_RECORD ${BKZOVA_WIN_PREFIX}/share/bkzova/expat-debian-version)
set(BKZOVA_EXPAT_COPYING ${BKZOVA_WIN_PREFIX}/share/bkzova/expat-COPYING)
set(BKZOVA_EXPAT_VERSION_TEXT "expat ${expat_VERSION}")
if(EXISTS ${BKZOVA_EXPAT_RECORD})
  file(STRINGS ${BKZOVA_EXPAT_RECORD} bkzova_expat_debian_version LIMIT_COUNT 1)
  string(APPEND BKZOVA_EXPAT_VERSION_TEXT ", Debian source package ${bkzova_expat_debian_version}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BKZOVA_EXPAT_RECORD})
endif()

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
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${BKZOVA_WINE_ARCH}
                                    ${BKZOVA_WINEPREFIX} ${CMAKE_BINARY_DIR})
endif()

# The version resource, compiled by the toolchain's windres on its own: the
# project's compile options are for C and C++ only.
function(bkzova_windows_version_resource target)
  set(rc ${CMAKE_BINARY_DIR}/bkZova.rc)
  set(object ${CMAKE_BINARY_DIR}/bkZova_version.obj)
  configure_file(${BKZOVA_WINDOWS_DIR}/bkZova.rc.in ${rc} @ONLY)
  add_custom_command(OUTPUT ${object} COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${object}
                     DEPENDS ${rc} COMMENT "Compiling the version resource" VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${object})
endfunction()

# bkZova.dll: no "lib" prefix; expat and the C, C++ and thread runtimes linked
# in, so that it needs only Windows' own DLLs; every symbol resolved at link
# time; the exports exactly those of the module definition file; a version
# resource; a PDB beside it (bkzova_windows_link_options).
function(bkzova_windows_dll target)
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  bkzova_windows_version_resource(${target})
  if(MINGW)
    # A Release DLL leaves out the static runtimes' debugging sections.
    target_link_options(${target} PRIVATE -static -Wl,--no-undefined ${BKZOVA_DEF_FILE}
                        $<$<CONFIG:Release,MinSizeRel>:-s>)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${BKZOVA_DEF_FILE})
    bkzova_windows_link_options(${target})
  endif()
  bkzova_windows_zip(${target})
  set(BKZOVA_WINDOWS_ZIP ${BKZOVA_WINDOWS_ZIP} PARENT_SCOPE)
  set(BKZOVA_WINDOWS_ZIP_NAME ${BKZOVA_WINDOWS_ZIP_NAME} PARENT_SCOPE)
  set(BKZOVA_WINDOWS_SYMBOLS_ZIP ${BKZOVA_WINDOWS_SYMBOLS_ZIP} PARENT_SCOPE)
endfunction()

# The zip for Windows users: the DLL, the header, the .def, import libraries
# for MinGW and MSVC, a CMake package, the licences and a README.txt; beside
# it the symbols zip with the PDB, and SHA256SUMS for both. Made on every
# build; the tests unpack them.
function(bkzova_windows_zip target)
  # llvm-dlltool writes the short import format of Microsoft's own tools;
  # MinGW's dlltool takes the same options and writes a form they also read.
  find_program(BKZOVA_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 ${CMAKE_DLLTOOL} REQUIRED)
  find_program(BKZOVA_ZIP_PROGRAM zip REQUIRED)
  include(CMakePackageConfigHelpers)
  set(name bkZova-${PROJECT_VERSION}-win${BKZOVA_WINDOWS_BITS})
  set(zip ${CMAKE_BINARY_DIR}/${name}.zip)
  set(symbols_zip ${CMAKE_BINARY_DIR}/${name}-symbols.zip)
  set(sums ${CMAKE_BINARY_DIR}/SHA256SUMS)
  set(readme ${CMAKE_BINARY_DIR}/README.txt)
  configure_file(${BKZOVA_WINDOWS_DIR}/README.txt.in ${readme} @ONLY NEWLINE_STYLE CRLF)
  # The version file also turns away a consumer of the other bitness.
  set(version_file ${CMAKE_BINARY_DIR}/windows-cmake/bkZovaConfigVersion.cmake)
  write_basic_package_version_file(${version_file} VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  set(cmake_files ${BKZOVA_WINDOWS_DIR}/bkZovaConfig.cmake ${version_file})
  set(docs ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt ${readme})
  set(BKZOVA_WINDOWS_ZIP ${zip} PARENT_SCOPE)
  set(BKZOVA_WINDOWS_ZIP_NAME ${name} PARENT_SCOPE)
  set(BKZOVA_WINDOWS_SYMBOLS_ZIP ${symbols_zip} PARENT_SCOPE)
  string(REPLACE ";" "$<SEMICOLON>" docs_argument "${docs}")
  string(REPLACE ";" "$<SEMICOLON>" cmake_files_argument "${cmake_files}")
  set(pack_scripts ${BKZOVA_WINDOWS_DIR}/pack_zip.cmake)
  # The time of the commit, checked on every build.
  set(source_date ${CMAKE_BINARY_DIR}/source-date-epoch.txt)
  add_custom_target(windows_source_date
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${source_date}
            -P ${BKZOVA_WINDOWS_DIR}/write_source_date.cmake
    BYPRODUCTS ${source_date} VERBATIM)
  add_custom_command(
    OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DDLL=$<TARGET_FILE:${target}>
            -DIMPORT_LIB=$<TARGET_LINKER_FILE:${target}> -DHEADER=${PROJECT_SOURCE_DIR}/include/bkZova.h
            -DDEF=${BKZOVA_DEF_FILE} -DDLLTOOL=${BKZOVA_DLLTOOL} -DMACHINE=${BKZOVA_DLLTOOL_MACHINE}
            -DDOCS=${docs_argument} -DCMAKE_FILES=${cmake_files_argument} -DSOURCE_DATE=${source_date}
            -DZIP_PROGRAM=${BKZOVA_ZIP_PROGRAM} -DSTAGE=${CMAKE_BINARY_DIR}/zip-stage -DZIP=${zip}
            -P ${BKZOVA_WINDOWS_DIR}/make_zip.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/include/bkZova.h ${BKZOVA_DEF_FILE} ${docs} ${cmake_files}
            ${BKZOVA_WINDOWS_DIR}/make_zip.cmake ${pack_scripts} ${source_date}
    COMMENT "Packing ${name}.zip"
    VERBATIM)
  add_custom_command(
    OUTPUT ${symbols_zip}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name}-symbols -DDLL_ZIP_NAME=${name} -DDLL=$<TARGET_FILE:${target}>
            -DPDB=$<TARGET_FILE_DIR:${target}>/bkZova.pdb -DOBJDUMP=${CMAKE_OBJDUMP}
            -DSOURCE_DATE=${source_date} -DZIP_PROGRAM=${BKZOVA_ZIP_PROGRAM}
            -DSTAGE=${CMAKE_BINARY_DIR}/symbols-zip-stage -DZIP=${symbols_zip}
            -P ${BKZOVA_WINDOWS_DIR}/make_symbols_zip.cmake
    DEPENDS ${target} ${BKZOVA_WINDOWS_DIR}/make_symbols_zip.cmake ${BKZOVA_WINDOWS_DIR}/pdb_signature.cmake
            ${pack_scripts} ${source_date}
    COMMENT "Packing ${name}-symbols.zip"
    VERBATIM)
  add_custom_command(
    OUTPUT ${sums}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${zip}$<SEMICOLON>${symbols_zip}" -DOUTPUT=${sums}
            -P ${BKZOVA_WINDOWS_DIR}/write_sha256sums.cmake
    DEPENDS ${zip} ${symbols_zip} ${BKZOVA_WINDOWS_DIR}/write_sha256sums.cmake
    COMMENT "Writing SHA256SUMS"
    VERBATIM)
  add_custom_target(windows_zip ALL DEPENDS ${zip} ${symbols_zip} ${sums})
  add_dependencies(windows_zip windows_source_date)
endfunction()

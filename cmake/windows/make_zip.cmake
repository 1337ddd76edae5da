cmake_minimum_required(VERSION 3.25)
# Lays out the Windows zip and packs it:
#   <name>/bin/bkZova.dll
#   <name>/include/bkZova.h
#   <name>/lib/bkZova.def         the 26 exports
#   <name>/lib/libbkZova.dll.a    import library for MinGW (from the link)
#   <name>/lib/bkZova.lib         import library for MSVC (from the .def)
#   <name>/lib/cmake/bkZova/      the CMake package (CMAKE_FILES)
#   <name>/LICENSE, THIRD-PARTY-NOTICES.txt, README.txt   (DOCS)
# The text files get Windows line ends; the header and the .def keep theirs.
# Variables: NAME, DLL, IMPORT_LIB, HEADER, DEF, DLLTOOL, MACHINE (dlltool's
# -m), DOCS (a list of files for the top folder), CMAKE_FILES (a list of
# files for lib/cmake/bkZova), SOURCE_DATE (the file with the entries' time), ZIP_PROGRAM,
# STAGE, ZIP.
include(${CMAKE_CURRENT_LIST_DIR}/pack_zip.cmake)

set(root ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${root}/bin ${root}/include ${root}/lib/cmake/bkZova)
file(COPY ${DLL} DESTINATION ${root}/bin)
file(COPY ${HEADER} DESTINATION ${root}/include)
file(COPY ${DEF} DESTINATION ${root}/lib)
foreach(doc IN LISTS DOCS)
  get_filename_component(doc_name ${doc} NAME)
  bkzova_copy_crlf(${doc} ${root}/${doc_name})
endforeach()
foreach(cmake_file IN LISTS CMAKE_FILES)
  get_filename_component(cmake_name ${cmake_file} NAME)
  bkzova_copy_crlf(${cmake_file} ${root}/lib/cmake/bkZova/${cmake_name})
endforeach()
file(COPY_FILE ${IMPORT_LIB} ${root}/lib/libbkZova.dll.a)
# The same import format that Microsoft's librarian writes.
execute_process(COMMAND ${DLLTOOL} -m ${MACHINE} -d ${DEF} -D bkZova.dll -l ${root}/lib/bkZova.lib
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not make bkZova.lib")
endif()
file(STRINGS ${SOURCE_DATE} epoch LIMIT_COUNT 1)
bkzova_pack_zip(${STAGE} ${NAME} ${ZIP} ${epoch})

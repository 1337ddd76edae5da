cmake_minimum_required(VERSION 3.25)
# Lays out the Windows zip and packs it:
#   <name>/bin/bkZova.dll
#   <name>/include/bkZova.h
#   <name>/lib/bkZova.def         the 26 exports
#   <name>/lib/libbkZova.dll.a    import library for MinGW (from the link)
#   <name>/lib/bkZova.lib         import library for MSVC (from the .def)
#   <name>/LICENSE, THIRD-PARTY-NOTICES.txt, README.txt   (DOCS)
# Variables: NAME, DLL, IMPORT_LIB, HEADER, DEF, DLLTOOL, MACHINE (dlltool's
# -m), DOCS (a list of files for the top folder), STAGE, ZIP.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/${NAME}/bin ${STAGE}/${NAME}/include ${STAGE}/${NAME}/lib)
file(COPY ${DLL} DESTINATION ${STAGE}/${NAME}/bin)
file(COPY ${HEADER} DESTINATION ${STAGE}/${NAME}/include)
file(COPY ${DEF} DESTINATION ${STAGE}/${NAME}/lib)
file(COPY ${DOCS} DESTINATION ${STAGE}/${NAME})
file(COPY_FILE ${IMPORT_LIB} ${STAGE}/${NAME}/lib/libbkZova.dll.a)
# The same import format that Microsoft's librarian writes.
execute_process(COMMAND ${DLLTOOL} -m ${MACHINE} -d ${DEF} -D bkZova.dll -l ${STAGE}/${NAME}/lib/bkZova.lib
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not make bkZova.lib")
endif()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${NAME}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()

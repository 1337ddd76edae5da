cmake_minimum_required(VERSION 3.25)
# Lays out the symbols zip of one DLL and packs it:
#   <name>/bkZova.pdb     the linker's PDB for bin/bkZova.dll of the DLL's zip,
#                         dated with the commit's time
#   <name>/README.txt     which DLL it belongs to (its debug GUID and age)
# Variables: NAME, DLL_ZIP_NAME, DLL, PDB, OBJDUMP, SOURCE_DATE (the file with the
# entries' time), ZIP_PROGRAM, STAGE, ZIP.
include(${CMAKE_CURRENT_LIST_DIR}/pack_zip.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/pdb_signature.cmake)

# The DLL's CodeView record, as objdump shows it:
#   (format RSDS signature <32 hex digits> age <n> pdb bkZova.pdb)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT listing MATCHES "format RSDS signature ([0-9a-f]+) age ([0-9]+) pdb bkZova.pdb")
  message(FATAL_ERROR "${DLL} has no debug directory naming bkZova.pdb")
endif()
string(TOUPPER ${CMAKE_MATCH_1} signature)
set(age ${CMAKE_MATCH_2})
string(REGEX REPLACE "^(........)(....)(....)(....)(............)$" "{\\1-\\2-\\3-\\4-\\5}" guid ${signature})

set(root ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${root})
file(COPY ${PDB} DESTINATION ${root})
# The commit's time instead of the link's, as in the zip's entries.
file(STRINGS ${SOURCE_DATE} epoch LIMIT_COUNT 1)
bkzova_pdb_set_signature(${root}/bkZova.pdb ${epoch})
file(WRITE ${STAGE}/README.txt
     "Debug symbols for bin/bkZova.dll of ${DLL_ZIP_NAME}.zip\n"
     "\n"
     "bkZova.pdb belongs to that DLL alone: the DLL's debug directory names it\n"
     "with the GUID ${guid} and age ${age}, which debuggers\n"
     "compare with the PDB's own. In a symbol store it goes to\n"
     "bkZova.pdb\\${signature}${age}\\bkZova.pdb.\n"
     "\n"
     "It holds the DLL's public symbols (every function of bkZova, expat and\n"
     "the runtimes, by address) and which object each part of the code came\n"
     "from, so that a debugger names the function of every address in a crash\n"
     "dump; no line numbers or types (GCC writes DWARF, not CodeView).\n"
     "\n"
     "Put bkZova.pdb beside bkZova.dll, or in a folder on the debugger's symbol\n"
     "path (WinDbg: .sympath+ C:\\path\\to\\folder, then .reload /f bkZova.dll;\n"
     "Visual Studio: Tools > Options > Debugging > Symbols).\n")
bkzova_copy_crlf(${STAGE}/README.txt ${root}/README.txt)
file(REMOVE ${STAGE}/README.txt)
bkzova_pack_zip(${STAGE} ${NAME} ${ZIP} ${epoch})

cmake_minimum_required(VERSION 3.25)
# Checks a Windows zip: exactly the expected files; the .def naming the 26
# exports; the DLL and header as built, the DLL's machine, flags, exports,
# imports and Windows version (check_dll.cmake); the licence, the notices
# (expat's licence text and the version the build used, the GCC runtime
# exception) and the README; Windows line ends in the text files; and both
# import libraries usable: a small C program linked with MinGW against
# libbkZova.dll.a, one linked in Microsoft's way (clang and lld-link, no C
# runtime) against bkZova.lib, and two built by CMake through the zip's
# package (with the MinGW toolchain file, and in Microsoft's way with
# clang-cl), each run under Wine next to the unpacked DLL. Then the symbols
# zip: its PDB is the one that the DLL names (GUID and age) and holds the
# exports' symbols; and SHA256SUMS gives both zips' hashes.
# Variables: ZIP, NAME, SYMBOLS_ZIP, BITS, DLL, HEADER, EXPORTS, LICENSE,
# EXPAT_COPYING, EXPAT_RECORD, CHECK_DLL, OBJDUMP, PDBUTIL, MIN_VERSION,
# MIN_NAME, CONSUMER, CMAKE_PROJECT, TOOLCHAIN, WORK, MINGW_CC, CLANG,
# LLD_LINK, WINE_RUN, WINE_ARCH, WINEPREFIX_DIR.

set(failed FALSE)
macro(fail text)
  message(SEND_ERROR "${text}")
  set(failed TRUE)
endmacro()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read ${ZIP}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")
list(SORT entries)
set(text_entries LICENSE THIRD-PARTY-NOTICES.txt README.txt lib/cmake/bkZova/bkZovaConfig.cmake
                 lib/cmake/bkZova/bkZovaConfigVersion.cmake)
set(expected_entries ${NAME}/bin/bkZova.dll ${NAME}/include/bkZova.h ${NAME}/lib/bkZova.def
                     ${NAME}/lib/bkZova.lib ${NAME}/lib/libbkZova.dll.a)
foreach(entry IN LISTS text_entries)
  list(APPEND expected_entries ${NAME}/${entry})
endforeach()
list(SORT expected_entries)
if(NOT entries STREQUAL expected_entries)
  fail("zip holds:\n  ${entries}\nexpected:\n  ${expected_entries}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
set(root ${WORK}/${NAME})

foreach(pair "bin/bkZova.dll=${DLL}" "include/bkZova.h=${HEADER}")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 packed)
  list(GET pair 1 original)
  if(EXISTS ${root}/${packed})
    file(SHA256 ${root}/${packed} packed_hash)
    file(SHA256 ${original} original_hash)
    if(NOT packed_hash STREQUAL original_hash)
      fail("${packed} differs from ${original}")
    endif()
  endif()
endforeach()

# The .def: the library's name, then the exports, undecorated, nothing else.
if(EXISTS ${root}/lib/bkZova.def)
  file(STRINGS ${root}/lib/bkZova.def def_lines)
  file(STRINGS ${EXPORTS} expected_names)
  list(POP_FRONT def_lines library_line exports_line)
  if(NOT library_line STREQUAL "LIBRARY bkZova.dll" OR NOT exports_line STREQUAL "EXPORTS")
    fail("bkZova.def does not start with LIBRARY bkZova.dll and EXPORTS")
  endif()
  set(def_names "")
  foreach(line IN LISTS def_lines)
    string(STRIP "${line}" line)
    list(APPEND def_names "${line}")
  endforeach()
  if(NOT def_names STREQUAL expected_names)
    fail("bkZova.def exports:\n  ${def_names}\nexpected:\n  ${expected_names}")
  endif()
endif()

# The packed DLL's headers, exports and imports.
execute_process(COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DLIBRARY=${root}/bin/bkZova.dll -DBITS=${BITS}
                        -DEXPECTED=${EXPORTS} -DMIN_VERSION=${MIN_VERSION} -P ${CHECK_DLL}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("the packed DLL: ${out}${err}")
endif()

# has_crlf_lines(<file> <out>): whether the file has lines and ends every
# one of them with CRLF.
function(has_crlf_lines path out)
  file(READ ${path} text HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${text}")
  string(REPLACE "0d 0a " "" without_crlf "${bytes}")
  string(FIND "${without_crlf}" "0a " bare_lf)
  string(FIND "${bytes}" "0a " any_lf)
  if(bare_lf EQUAL -1 AND NOT any_lf EQUAL -1)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The text files end every line with CRLF.
foreach(entry IN LISTS text_entries)
  if(EXISTS ${root}/${entry})
    has_crlf_lines(${root}/${entry} crlf)
    if(NOT crlf)
      fail("${entry} does not end its lines with CRLF")
    endif()
  endif()
endforeach()

# Texts compared with runs of white space made one space, so that line
# breaks and CRLF do not count.
function(read_flat path out_var)
  file(READ ${path} text)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The licence, with its line ends the only change.
if(EXISTS ${root}/LICENSE)
  file(READ ${root}/LICENSE packed_licence)
  file(READ ${LICENSE} licence)
  string(REPLACE "\r\n" "\n" packed_licence "${packed_licence}")
  if(NOT packed_licence STREQUAL licence)
    fail("LICENSE differs from ${LICENSE}")
  endif()
endif()

# The notices: expat's licence as its source carries it, and the Debian
# version of expat that this build linked.
if(EXISTS ${root}/THIRD-PARTY-NOTICES.txt)
  read_flat(${root}/THIRD-PARTY-NOTICES.txt notices)
  read_flat(${EXPAT_COPYING} expat_licence)
  string(FIND "${notices}" "${expat_licence}" at)
  if(at EQUAL -1)
    fail("THIRD-PARTY-NOTICES.txt lacks expat's COPYING of the linked version:\n${expat_licence}")
  endif()
  file(STRINGS ${EXPAT_RECORD} expat_version LIMIT_COUNT 1)
  string(FIND "${notices}" "${expat_version}" at)
  if(at EQUAL -1)
    fail("THIRD-PARTY-NOTICES.txt does not name expat ${expat_version}, the version linked")
  endif()
  foreach(part "MinGW-w64 runtime" "winpthreads" "GCC Runtime Library Exception" "libstdc++" "libgcc"
               "GCC RUNTIME LIBRARY EXCEPTION Version 3.1, 31 March 2009"
               "1. Grant of Additional Permission. You have permission to propagate a work of Target Code"
               "2. No Weakening of GCC Copyleft.")
    string(FIND "${notices}" "${part}" at)
    if(at EQUAL -1)
      fail("THIRD-PARTY-NOTICES.txt says nothing of ${part}")
    endif()
  endforeach()
endif()

# The README: this zip's bitness and the points a caller must not miss.
if(EXISTS ${root}/README.txt)
  read_flat(${root}/README.txt readme)
  foreach(phrase "for ${BITS}-bit Windows" "${BITS}-bit processes" "lib\\bkZova.lib" "-lbkZova"
                 "CallingConvention.Cdecl" "Marshal.PtrToStringUTF8" "ctypes.CDLL" "restype" "argtypes"
                 "${expat_version}" "It needs ${MIN_NAME} (Windows ${MIN_VERSION}) or later"
                 "find_package(bkZova" "bkZova::bkZova" "${NAME}-symbols.zip" "SHA256SUMS"
                 "EXPAT_ENTROPY_DEBUG, EXPAT_MALLOC_DEBUG, EXPAT_ACCOUNTING_DEBUG and EXPAT_ENTITY_DEBUG")
    string(FIND "${readme}" "${phrase}" at)
    if(at EQUAL -1)
      fail("README.txt does not say: ${phrase}")
    endif()
  endforeach()
  # Every export has its ctypes signature.
  file(STRINGS ${EXPORTS} names)
  foreach(name IN LISTS names)
    string(FIND "${readme}" "(\"${name}\"," at)
    if(at EQUAL -1)
      fail("README.txt gives no ctypes signature for ${name}")
    endif()
  endforeach()
endif()

if(failed)
  message(FATAL_ERROR "the zip's contents are wrong")
endif()

# run_consumer(<label> <exe>): runs it beside the unpacked DLL.
function(run_consumer label exe)
  execute_process(COMMAND ${WINE_RUN} ${WINE_ARCH} ${WINEPREFIX_DIR} ${root}/bin ${exe}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${label} consumer failed (exit ${status}): ${out}${err}")
    set(failed TRUE PARENT_SCOPE)
  else()
    message(STATUS "${label} consumer ran")
  endif()
endfunction()

# MinGW: the usual -l lookup finds lib/libbkZova.dll.a.
execute_process(COMMAND ${MINGW_CC} -std=c99 -Wall -Wextra -Werror -I${root}/include ${CONSUMER}
                        -L${root}/lib -lbkZova -o ${root}/bin/consumer-mingw.exe
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("linking with libbkZova.dll.a failed: ${err}")
else()
  run_consumer(MinGW ${root}/bin/consumer-mingw.exe)
endif()

# Microsoft's way: an MSVC-target object, bkZova.lib and no default library.
if(BITS EQUAL 64)
  set(msvc_target x86_64-pc-windows-msvc)
  set(msvc_machine x64)
else()
  set(msvc_target i686-pc-windows-msvc)
  set(msvc_machine x86)
endif()
execute_process(COMMAND ${CLANG} --target=${msvc_target} -ffreestanding -fno-builtin -O1
                        -Wall -Werror -I${root}/include -c ${CONSUMER} -o ${WORK}/consumer-msvc.obj
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("compiling for the MSVC target failed: ${err}")
else()
  execute_process(COMMAND ${LLD_LINK} /nologo /subsystem:console /nodefaultlib /machine:${msvc_machine}
                          /out:${root}/bin/consumer-msvc.exe ${WORK}/consumer-msvc.obj ${root}/lib/bkZova.lib
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("linking with bkZova.lib failed: ${out}${err}")
  else()
    run_consumer(MSVC-style ${root}/bin/consumer-msvc.exe)
  endif()
endif()

# cmake_consumer(<label> <import library> <option>...): configures and builds
# the project that uses the package in lib/cmake/bkZova, checks which import
# library its link used, and runs the program.
function(cmake_consumer label implib)
  set(build ${WORK}/cmake-consumer-${label})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_PROJECT} -B ${build} -G Ninja -DCMAKE_BUILD_TYPE=Release
                          ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --verbose RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  if(NOT status EQUAL 0)
    message(SEND_ERROR "the ${label} CMake consumer did not configure and build: ${out}${err}")
    set(failed TRUE PARENT_SCOPE)
  elseif(NOT out MATCHES "lib/${implib}")
    message(SEND_ERROR "the ${label} CMake consumer did not link lib/${implib}: ${out}")
    set(failed TRUE PARENT_SCOPE)
  else()
    file(COPY_FILE ${build}/zip_consumer.exe ${root}/bin/consumer-cmake-${label}.exe)
    run_consumer("CMake ${label}" ${root}/bin/consumer-cmake-${label}.exe)
    set(failed ${failed} PARENT_SCOPE)
  endif()
endfunction()

# With the same MinGW toolchain file: a cross toolchain keeps find_package
# inside its own root paths, so the project is told where the package is.
cmake_consumer(MinGW libbkZova.dll.a -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
               -DbkZova_DIR=${root}/lib/cmake/bkZova)
# In Microsoft's way, finding the package through CMAKE_PREFIX_PATH. clang
# takes cl's options when it is called as clang-cl, whichever its version.
file(CREATE_LINK ${CLANG} ${WORK}/clang-cl SYMBOLIC)
cmake_consumer(MSVC-style bkZova.lib -DCMAKE_TOOLCHAIN_FILE=${CMAKE_PROJECT}/clang-cl-toolchain.cmake
               -DBKZOVA_CLANG_CL=${WORK}/clang-cl -DBKZOVA_LLD_LINK=${LLD_LINK} -DBKZOVA_MSVC_TARGET=${msvc_target}
               -DCMAKE_PREFIX_PATH=${root})

if(failed)
  message(FATAL_ERROR "a program built from the zip did not work")
endif()

# The symbols zip: the PDB, whose GUID and age are those in the DLL's debug
# directory, and which knows the 26 exports by name.
set(symbols_work ${WORK}/symbols)
file(MAKE_DIRECTORY ${symbols_work})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${SYMBOLS_ZIP} WORKING_DIRECTORY ${symbols_work}
                RESULT_VARIABLE status)
set(pdb ${symbols_work}/${NAME}-symbols/bkZova.pdb)
if(NOT status EQUAL 0 OR NOT EXISTS ${pdb} OR NOT EXISTS ${symbols_work}/${NAME}-symbols/README.txt)
  message(FATAL_ERROR "${SYMBOLS_ZIP} does not hold ${NAME}-symbols/bkZova.pdb and README.txt")
endif()
has_crlf_lines(${symbols_work}/${NAME}-symbols/README.txt crlf)
if(NOT crlf)
  fail("the symbols zip's README.txt does not end its lines with CRLF")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${root}/bin/bkZova.dll OUTPUT_VARIABLE listing)
if(NOT listing MATCHES "format RSDS signature ([0-9a-f]+) age ([0-9]+) pdb bkZova.pdb")
  message(FATAL_ERROR "the DLL's debug directory names no bkZova.pdb")
endif()
string(TOUPPER ${CMAKE_MATCH_1} dll_signature)
set(dll_age ${CMAKE_MATCH_2})
execute_process(COMMAND ${PDBUTIL} dump -summary ${pdb} OUTPUT_VARIABLE summary RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT summary MATCHES "\n *GUID: {([0-9A-Fa-f-]+)}")
  message(FATAL_ERROR "llvm-pdbutil cannot read ${pdb}:\n${summary}")
endif()
string(REPLACE "-" "" pdb_signature ${CMAKE_MATCH_1})
string(TOUPPER ${pdb_signature} pdb_signature)
if(NOT summary MATCHES "\n *Age: ([0-9]+)")
  message(FATAL_ERROR "llvm-pdbutil gives no age for ${pdb}:\n${summary}")
endif()
set(pdb_age ${CMAKE_MATCH_1})
if(NOT pdb_signature STREQUAL dll_signature OR NOT pdb_age STREQUAL dll_age)
  fail("the PDB is ${pdb_signature} age ${pdb_age}, the DLL names ${dll_signature} age ${dll_age}")
endif()
execute_process(COMMAND ${PDBUTIL} dump -publics ${pdb} OUTPUT_VARIABLE publics)
file(STRINGS ${EXPORTS} names)
foreach(name IN LISTS names)
  # 32-bit C names carry the leading underscore of cdecl.
  if(NOT publics MATCHES "S_PUB32 [^\n]*`_?${name}`")
    fail("the PDB has no public symbol for ${name}")
  endif()
endforeach()

# SHA256SUMS: one line per zip, as sha256sum writes them.
get_filename_component(zip_dir ${ZIP} DIRECTORY)
file(SHA256 ${ZIP} zip_hash)
file(SHA256 ${SYMBOLS_ZIP} symbols_hash)
get_filename_component(zip_name ${ZIP} NAME)
get_filename_component(symbols_name ${SYMBOLS_ZIP} NAME)
file(READ ${zip_dir}/SHA256SUMS sums)
set(expected_sums "${symbols_hash}  ${symbols_name}\n${zip_hash}  ${zip_name}\n")
if(NOT sums STREQUAL expected_sums)
  fail("SHA256SUMS:\n${sums}expected:\n${expected_sums}")
endif()
if(failed)
  message(FATAL_ERROR "the symbols zip or SHA256SUMS is wrong")
endif()
message(STATUS "symbols: bkZova.pdb {${pdb_signature}} age ${pdb_age}, as the DLL names it")

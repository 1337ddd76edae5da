cmake_minimum_required(VERSION 3.25)
# Checks a Windows zip: exactly the expected files; the .def naming the 26
# exports; the DLL and header as built, the DLL's machine, flags, exports and
# imports (check_dll.cmake); the licence, the notices (expat's licence text
# and the version the build used) and the README; and both import libraries
# usable: a small C program linked with MinGW against libbkZova.dll.a and one
# linked in Microsoft's way (clang and lld-link, no C runtime) against
# bkZova.lib each run under Wine next to the unpacked DLL.
# Variables: ZIP, NAME, BITS, DLL, HEADER, EXPORTS, LICENSE, EXPAT_COPYING,
# EXPAT_RECORD, CHECK_DLL, OBJDUMP, CONSUMER, WORK, MINGW_CC, CLANG, LLD_LINK,
# WINE_RUN, WINE_ARCH, WINEPREFIX_DIR.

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
set(expected_entries ${NAME}/bin/bkZova.dll ${NAME}/include/bkZova.h ${NAME}/lib/bkZova.def
                     ${NAME}/lib/bkZova.lib ${NAME}/lib/libbkZova.dll.a ${NAME}/LICENSE
                     ${NAME}/THIRD-PARTY-NOTICES.txt ${NAME}/README.txt)
list(SORT expected_entries)
if(NOT entries STREQUAL expected_entries)
  fail("zip holds:\n  ${entries}\nexpected:\n  ${expected_entries}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
set(root ${WORK}/${NAME})

foreach(pair "bin/bkZova.dll=${DLL}" "include/bkZova.h=${HEADER}" "LICENSE=${LICENSE}")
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
                        -DEXPECTED=${EXPORTS} -P ${CHECK_DLL}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("the packed DLL: ${out}${err}")
endif()

# Texts compared with runs of white space made one space, so that line
# breaks and CRLF do not count.
function(read_flat path out_var)
  file(READ ${path} text)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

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
  foreach(part "MinGW-w64 runtime" "winpthreads" "GCC Runtime Library Exception" "libstdc++" "libgcc")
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
                 "${expat_version}")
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

if(failed)
  message(FATAL_ERROR "a program built from the zip did not work")
endif()

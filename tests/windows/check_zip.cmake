cmake_minimum_required(VERSION 3.25)
# Checks the Windows zip: exactly the expected files, the .def naming the 26
# exports, the DLL and header as built, and both import libraries usable: a
# small C program linked with MinGW against libbkZova.dll.a and one linked in
# Microsoft's way (clang and lld-link, no C runtime) against bkZova.lib each
# run under Wine next to the unpacked DLL.
# Variables: ZIP, NAME, DLL, HEADER, EXPORTS, CONSUMER, WORK, MINGW_CC, CLANG,
# LLD_LINK, WINE_RUN, WINEPREFIX_DIR.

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
                     ${NAME}/lib/bkZova.lib ${NAME}/lib/libbkZova.dll.a)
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

if(failed)
  message(FATAL_ERROR "the zip's contents are wrong")
endif()

# run_consumer(<label> <exe>): runs it beside the unpacked DLL.
function(run_consumer label exe)
  execute_process(COMMAND ${WINE_RUN} ${WINEPREFIX_DIR} ${root}/bin ${exe}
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
execute_process(COMMAND ${CLANG} --target=i686-pc-windows-msvc -ffreestanding -fno-builtin -O1
                        -Wall -Werror -I${root}/include -c ${CONSUMER} -o ${WORK}/consumer-msvc.obj
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("compiling for the MSVC target failed: ${err}")
else()
  execute_process(COMMAND ${LLD_LINK} /nologo /subsystem:console /nodefaultlib /machine:x86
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

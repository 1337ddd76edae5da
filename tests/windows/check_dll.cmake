cmake_minimum_required(VERSION 3.25)
# Reads the DLL's headers with objdump and checks that it is a PE image for
# the expected machine, that the loader may place it anywhere and keep its
# data from running (and, for 64-bit, use the whole address space for it),
# that its export table holds exactly the names of the export table file,
# undecorated, and that it imports from Windows' own DLLs only.
#   cmake -DOBJDUMP=... -DLIBRARY=bkZova.dll -DBITS=32|64 -DEXPECTED=exports.txt -P check_dll.cmake
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()

# Windows' own DLLs that a MinGW-built DLL may need; anything else (the MinGW
# runtimes above all) would have to be shipped beside it.
set(system_dlls kernel32.dll msvcrt.dll)

set(failed FALSE)
if(BITS EQUAL 64)
  set(format pei-x86-64)
  set(flags DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA)
else()
  set(format pei-i386)
  set(flags DYNAMIC_BASE NX_COMPAT)
endif()
if(NOT listing MATCHES "file format ${format}\n")
  message(SEND_ERROR "not a ${format} image")
  set(failed TRUE)
endif()

string(REPLACE "\n" ";" lines "${listing}")

# collect_after(<header> <item> <out>): the first group of <item> in each of
# the lines that follow a line matching <header>, up to the first that does
# not match <item>.
function(collect_after header item out)
  set(inside FALSE)
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${header}")
      set(inside TRUE)
    elseif(inside AND line MATCHES "${item}")
      list(APPEND found ${CMAKE_MATCH_1})
    else()
      set(inside FALSE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# DllCharacteristics is followed by one line per flag that is set, the name
# pointer table by one line per export: "[   0] name" up to binutils 2.40
# (Debian 12), "[   0] +base[   1]  0000 name" after a line of column
# headings from binutils 2.44 on (Debian 13).
collect_after("^DllCharacteristics" "^[ \t]+([A-Z_]+)$" dll_flags)
string(REGEX REPLACE "(\n\\[Ordinal/Name Pointer\\] Table)[^\n]*\n[ \t]+Ordinal[ \t]+Hint[ \t]+Name\n" "\\1\n"
       listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
collect_after("^\\[Ordinal/Name Pointer\\] Table" "^[ \t]*\\[ *[0-9]+\\] (.+)$" exported)
list(TRANSFORM exported REPLACE "^\\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+ " "")
set(imported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    list(APPEND imported ${CMAKE_MATCH_1})
  endif()
endforeach()

file(STRINGS ${EXPECTED} expected)
foreach(name IN LISTS exported)
  if(name MATCHES "^_|@[0-9]+$")
    message(SEND_ERROR "decorated export: ${name}")
    set(failed TRUE)
  elseif(NOT name IN_LIST expected)
    message(SEND_ERROR "exported but not in the export table: ${name}")
    set(failed TRUE)
  endif()
endforeach()
foreach(name IN LISTS expected)
  if(NOT name IN_LIST exported)
    message(SEND_ERROR "missing export: ${name}")
    set(failed TRUE)
  endif()
endforeach()
list(LENGTH exported export_count)
list(LENGTH expected expected_count)
if(NOT export_count EQUAL expected_count)
  message(SEND_ERROR "${export_count} names exported, ${expected_count} expected")
  set(failed TRUE)
endif()

if(NOT imported)
  message(SEND_ERROR "no import table found")
  set(failed TRUE)
endif()
foreach(dll IN LISTS imported)
  string(TOLOWER ${dll} lower_dll)
  if(NOT lower_dll IN_LIST system_dlls)
    message(SEND_ERROR "imports from a DLL that Windows does not provide: ${dll}")
    set(failed TRUE)
  endif()
endforeach()

foreach(flag IN LISTS flags)
  if(NOT flag IN_LIST dll_flags)
    message(SEND_ERROR "DllCharacteristics lack ${flag} (set: ${dll_flags})")
    set(failed TRUE)
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "${LIBRARY} does not have the expected exports and imports")
endif()
message(STATUS "${format}; ${dll_flags}; ${export_count} undecorated exports; imports only from: ${imported}")

cmake_minimum_required(VERSION 3.25)
# Reads the DLL's headers with objdump and checks that it is a PE image for
# the expected machine, that the loader may place it anywhere and keep its
# data from running (and, for 64-bit, use the whole address space for it),
# that its export table holds exactly the names of the export table file,
# undecorated, that it imports from Windows' own DLLs only, that a 32-bit
# image says it has no structured exception handlers (NO_SEH), and that the
# Windows version it declares (subsystem and operating system) is MIN_VERSION,
# which is no older than the newest that its imports need by the table below.
#   cmake -DOBJDUMP=... -DLIBRARY=bkZova.dll -DBITS=32|64 -DEXPECTED=exports.txt
#         -DMIN_VERSION=6.0 -P check_dll.cmake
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
  set(flags DYNAMIC_BASE NX_COMPAT NO_SEH)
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
# The import table: each DLL's name, then one line per function: "vma hint
# name" up to binutils 2.40 (Debian 12), "vma <none> hint name" with the
# hint in hex from binutils 2.44 on (Debian 13).
set(imported "")
set(kernel32_functions "")
set(dll "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    set(dll ${CMAKE_MATCH_1})
    list(APPEND imported ${dll})
  elseif(dll MATCHES "^(KERNEL32|kernel32)\\.dll$" AND line MATCHES "^[ \t]+[0-9a-f]+[ \t]+(<none>[ \t]+)?[0-9a-f]+[ \t]+([A-Za-z_0-9]+)")
    list(APPEND kernel32_functions ${CMAKE_MATCH_2})
  elseif(line STREQUAL "")
    set(dll "")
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

# The oldest Windows that the imports need: XP for 32-bit (5.1) and XP x64
# for 64-bit (5.2) have all the rest; these came later (the runtimes link
# some of them on newer MinGW-w64 releases).
set(newer_functions
    GetTickCount64=6.0 InitializeSRWLock=6.0 AcquireSRWLockExclusive=6.0 AcquireSRWLockShared=6.0
    TryAcquireSRWLockExclusive=6.1 InitializeConditionVariable=6.0 SleepConditionVariableCS=6.0
    SleepConditionVariableSRW=6.0 WakeConditionVariable=6.0 WakeAllConditionVariable=6.0
    InitOnceExecuteOnce=6.0 InitOnceBeginInitialize=6.0 CreateEventExW=6.0 CreateSemaphoreExW=6.0
    GetCurrentProcessorNumber=6.0 FlsAlloc=6.0 GetSystemTimePreciseAsFileTime=6.2
    WaitOnAddress=6.2 WakeByAddressSingle=6.2 WakeByAddressAll=6.2 SetThreadDescription=10.0
    GetThreadDescription=10.0)
if(BITS EQUAL 64)
  set(needed 5.2)
else()
  set(needed 5.1)
endif()
set(needed_by "")
foreach(entry IN LISTS newer_functions)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 function)
  list(GET entry 1 version)
  if(function IN_LIST kernel32_functions)
    if(version VERSION_GREATER needed)
      set(needed ${version})
    endif()
    if(version VERSION_EQUAL needed)
      list(APPEND needed_by ${function})
    endif()
  endif()
endforeach()
if(NOT kernel32_functions)
  message(SEND_ERROR "no functions imported from KERNEL32.dll found")
  set(failed TRUE)
endif()
# The declared version may be newer than the imports need (a newer MinGW-w64
# runtime may no longer call a Vista function), never older.
if(needed VERSION_GREATER MIN_VERSION)
  message(SEND_ERROR "the imports need Windows ${needed} (${needed_by}), but ${MIN_VERSION} is declared")
  set(failed TRUE)
endif()
foreach(field OSystem Subsystem)
  if(listing MATCHES "Major${field}Version[ \t]+([0-9]+)\nMinor${field}Version[ \t]+([0-9]+)")
    set(declared ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  else()
    set(declared "none")
  endif()
  if(NOT declared VERSION_EQUAL MIN_VERSION)
    message(SEND_ERROR "the ${field} version is ${declared}, not ${MIN_VERSION}")
    set(failed TRUE)
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "${LIBRARY} does not have the expected exports and imports")
endif()
message(STATUS "${format}; ${dll_flags}; ${export_count} undecorated exports; imports only from: ${imported}; "
               "needs Windows ${needed} (${needed_by})")

# Helpers for the scripts that lay out and pack the Windows zips, so that two
# builds of one commit give the same bytes: every entry dated from the commit,
# read-write for the owner and readable by all, in sorted order, with no
# extra fields (owner, access times); text files with Windows line ends.

# bkzova_source_date_epoch(<source dir> <out>): SOURCE_DATE_EPOCH when set,
# else the time of the source tree's last commit, else 1980-01-01, the
# earliest time that a zip entry holds.
function(bkzova_source_date_epoch source_dir out)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    execute_process(COMMAND git -C ${source_dir} log -1 --format=%ct OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      set(epoch 315532800)
    endif()
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# bkzova_copy_crlf(<file> <destination file>): a text file with CRLF line ends.
function(bkzova_copy_crlf file destination)
  file(READ ${file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
endfunction()

# bkzova_pack_zip(<stage> <top folder> <zip> <epoch>): packs everything under
# <stage>/<top folder> into <zip> with Info-ZIP's zip (ZIP_PROGRAM).
function(bkzova_pack_zip stage top zip epoch)
  file(GLOB_RECURSE entries LIST_DIRECTORIES FALSE RELATIVE ${stage} ${stage}/${top}/*)
  list(SORT entries)
  file(CHMOD_RECURSE ${stage}/${top} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
       WORLD_EXECUTE)
  execute_process(COMMAND touch -d @${epoch} ${entries} WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not date the files for ${zip}")
  endif()
  file(REMOVE ${zip})
  # zip writes each entry's time as local time: in UTC it is the same everywhere.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -D -q -9 ${zip} ${entries}
                  WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${zip}")
  endif()
endfunction()

cmake_minimum_required(VERSION 3.25)
# Writes the time that dates the zips' entries (bkzova_source_date_epoch)
# into OUTPUT, touching it only when the time changes: the zips depend on it,
# so that a new commit repacks them and an unchanged one does not.
# Variables: SOURCE_DIR, OUTPUT.
include(${CMAKE_CURRENT_LIST_DIR}/pack_zip.cmake)
bkzova_source_date_epoch(${SOURCE_DIR} epoch)
file(WRITE ${OUTPUT}.new "${epoch}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)

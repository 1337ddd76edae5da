# bkzova_pdb_set_signature(<pdb> <value>): writes <value> into the signature
# field of a PDB's info stream, where GNU ld puts the time of the link.
# Debuggers match a PDB 7 file by the GUID and age that follow it, never by
# this field, so a fixed value (the commit's time) makes the PDB's bytes the
# same in two builds without changing what it matches.
#
# The file is an MSF container: its header gives the block size and the
# block that lists the stream directory's blocks; the directory gives each
# stream's size and blocks; stream 1 begins with its version (20000404) and
# the signature.

# _bkzova_pdb_u32(<pdb> <offset> <out>): the little-endian 32-bit word there.
function(_bkzova_pdb_u32 pdb offset out)
  file(READ ${pdb} hex OFFSET ${offset} LIMIT 4 HEX)
  string(REGEX REPLACE "^(..)(..)(..)(..)$" "0x\\4\\3\\2\\1" hex "${hex}")
  math(EXPR value "${hex}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(bkzova_pdb_set_signature pdb value)
  _bkzova_pdb_u32(${pdb} 32 block_size)
  _bkzova_pdb_u32(${pdb} 52 block_map)
  # The directory is spread over blocks; a word of it, by its offset.
  macro(directory_word offset out)
    math(EXPR _index "(${offset}) / ${block_size}")
    math(EXPR _map_at "${block_map} * ${block_size} + 4 * ${_index}")
    _bkzova_pdb_u32(${pdb} ${_map_at} _block)
    math(EXPR _at "${_block} * ${block_size} + (${offset}) % ${block_size}")
    _bkzova_pdb_u32(${pdb} ${_at} ${out})
  endmacro()
  directory_word(0 stream_count)
  directory_word(4 stream0_size)
  if(stream0_size EQUAL 4294967295)
    set(stream0_size 0)
  endif()
  math(EXPR stream0_blocks "(${stream0_size} + ${block_size} - 1) / ${block_size}")
  # Stream 1's first block follows the sizes and stream 0's blocks.
  math(EXPR first_block_at "4 + 4 * ${stream_count} + 4 * ${stream0_blocks}")
  directory_word(${first_block_at} info_block)
  math(EXPR info_at "${info_block} * ${block_size}")
  _bkzova_pdb_u32(${pdb} ${info_at} version)
  if(NOT version EQUAL 20000404)
    message(FATAL_ERROR "${pdb}: no PDB 7 info stream found (version ${version})")
  endif()
  # The four bytes, as octal escapes for printf, written in place with dd.
  set(escapes "")
  foreach(shift 0 8 16 24)
    math(EXPR byte "(${value} >> ${shift}) & 255")
    math(EXPR high "${byte} / 64")
    math(EXPR middle "${byte} / 8 % 8")
    math(EXPR low "${byte} % 8")
    string(APPEND escapes "\\${high}${middle}${low}")
  endforeach()
  math(EXPR signature_at "${info_at} + 4")
  execute_process(
    COMMAND sh -c "printf '${escapes}' | dd of='${pdb}' bs=1 seek=${signature_at} conv=notrunc status=none"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write the signature of ${pdb}")
  endif()
endfunction()

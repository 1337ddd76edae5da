cmake_minimum_required(VERSION 3.25)
# Writes SHA256SUMS beside the zips, in the form that sha256sum -c reads:
# "<hash>  <file name>" per line, sorted by name.
# Variables: FILES (a list of paths in one folder), OUTPUT.
list(SORT FILES)
set(text "")
foreach(path IN LISTS FILES)
  file(SHA256 ${path} hash)
  get_filename_component(name ${path} NAME)
  string(APPEND text "${hash}  ${name}\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")

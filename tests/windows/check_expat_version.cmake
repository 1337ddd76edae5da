cmake_minimum_required(VERSION 3.25)
# The expat that the build linked is the pinned one: the Debian version that
# the dependency prefix records equals the pin, and the upstream version of
# the expat package found is the pin's upstream part.
#   cmake -DPIN=expat-source.txt -DRECORD=expat-debian-version -DEXPAT_VERSION=x.y.z -P check_expat_version.cmake
file(STRINGS ${PIN} pinned REGEX "^version=")
string(REGEX REPLACE "^version=" "" pinned "${pinned}")
if(NOT EXISTS ${RECORD})
  message(FATAL_ERROR "no record of the expat version at ${RECORD}: the prefix was not built by scripts/lib/windows.sh")
endif()
file(STRINGS ${RECORD} recorded LIMIT_COUNT 1)
if(NOT recorded STREQUAL pinned)
  message(FATAL_ERROR "the DLL links expat ${recorded}, but ${pinned} is pinned")
endif()
string(REGEX REPLACE "-[^-]+$" "" pinned_upstream "${pinned}")
if(NOT EXPAT_VERSION STREQUAL pinned_upstream)
  message(FATAL_ERROR "the expat package found is ${EXPAT_VERSION}, not ${pinned_upstream} of ${pinned}")
endif()
message(STATUS "expat ${EXPAT_VERSION} from Debian's ${recorded}, as pinned")

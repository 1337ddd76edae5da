# bkZova's CMake package in the Windows zip: the imported target
# bkZova::bkZova, the DLL with its header and the import library for the
# consumer's linker (bkZova.lib for MSVC and clang-cl, libbkZova.dll.a for
# MinGW). bkZovaConfigVersion.cmake turns away a build of the other bitness.
get_filename_component(_bkzova_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET bkZova::bkZova)
  add_library(bkZova::bkZova SHARED IMPORTED)
  if(MSVC)
    set(_bkzova_implib "${_bkzova_root}/lib/bkZova.lib")
  else()
    set(_bkzova_implib "${_bkzova_root}/lib/libbkZova.dll.a")
  endif()
  set_target_properties(bkZova::bkZova PROPERTIES
    IMPORTED_LOCATION "${_bkzova_root}/bin/bkZova.dll"
    IMPORTED_IMPLIB "${_bkzova_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_bkzova_root}/include")
  unset(_bkzova_implib)
endif()
unset(_bkzova_root)

# Installing bkZova and finding it again: the shared library (versioned with
# its SONAME on Linux) and the static one, side by side when both are built,
# the public header, a CMake package that exports bkZova::bkZova and
# bkZova::bkZova_static, pkg-config files, and zova-tree with its manual.
# Every file that both a shared and a static build install is the same from
# either, so that installing one into the prefix of the other clobbers
# nothing.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BKZOVA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/bkZova CACHE STRING
    "Where the CMake package files of bkZova are installed, relative to the prefix")

# The shared library goes into the export set bkZovaTargets, the static one
# (bkZova itself with BUILD_SHARED_LIBS=OFF, or its twin bkZova_static) into
# bkZovaStaticTargets: two files of the package, each installed only by the
# build that has that library.
set(bkzova_static_target "")
if(BKZOVA_LIBRARY_TYPE STREQUAL "STATIC")
  set(bkzova_static_target bkZova)
else()
  install(TARGETS bkZova EXPORT bkZovaTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT bkZovaTargets NAMESPACE bkZova:: FILE bkZovaTargets.cmake
          DESTINATION ${BKZOVA_INSTALL_CMAKEDIR} COMPONENT development)
endif()
if(TARGET bkZova_static)
  set(bkzova_static_target bkZova_static)
endif()
if(bkzova_static_target)
  install(TARGETS ${bkzova_static_target} EXPORT bkZovaStaticTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT bkZovaStaticTargets NAMESPACE bkZova:: FILE bkZovaStaticTargets.cmake
          DESTINATION ${BKZOVA_INSTALL_CMAKEDIR} COMPONENT development)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/bkZova.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

if(TARGET zova-tree)
  # RUNPATH $ORIGIN/../lib (the library directory as seen from the program's
  # own), so that the installed program finds the library in any prefix.
  if(UNIX AND NOT APPLE AND BKZOVA_LIBRARY_TYPE STREQUAL "SHARED")
    file(RELATIVE_PATH bkzova_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(zova-tree PROPERTIES INSTALL_RPATH "$ORIGIN/${bkzova_bin_to_lib}")
  endif()
  install(TARGETS zova-tree RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  # Its own component: the Debian package ships the manual compressed.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/zova-tree/zova-tree.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT manual)
endif()

# CMake package: find_package(bkZova CONFIG) gives bkZova::bkZova (the
# shared library, or the static one where it alone is installed) and
# bkZova::bkZova_static (components "shared" and "static"). The shared
# library links expat privately, so its users need nothing more; the static
# one brings expat (and the C++ runtime) to their link, and the package looks
# for expat only when the static library is there.
if(WIN32)
  set(BKZOVA_CONFIG_FIND_EXPAT [[
  find_package(expat CONFIG QUIET)
  if(TARGET expat::expat AND NOT TARGET EXPAT::EXPAT)
    add_library(EXPAT::EXPAT INTERFACE IMPORTED)
    set_target_properties(EXPAT::EXPAT PROPERTIES INTERFACE_LINK_LIBRARIES expat::expat)
  endif()]])
else()
  set(BKZOVA_CONFIG_FIND_EXPAT "  find_package(EXPAT QUIET)")
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/bkZovaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/bkZovaConfig.cmake
                              INSTALL_DESTINATION ${BKZOVA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/bkZovaConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/bkZovaConfig.cmake ${PROJECT_BINARY_DIR}/bkZovaConfigVersion.cmake
        DESTINATION ${BKZOVA_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config. bkzova.pc is the same from every Linux build: `--libs` links
# -lbkZova, the shared library where it is installed, and needs no other .pc
# file; `--static` adds what the static library needs (expat, the C++
# runtime), for a program linked with -static, as expat's own .pc does.
# bkzova-static.pc, installed with the static library, links the archive by
# its path (under the sysroot, if one is set), beside a shared library too,
# into an otherwise dynamic program.
if(WIN32 AND BKZOVA_LIBRARY_TYPE STREQUAL "STATIC")
  # The header declares the functions dllimport unless told otherwise.
  set(BKZOVA_PC_CFLAGS " -DBKZOVA_STATIC")
else()
  set(BKZOVA_PC_CFLAGS "")
endif()
# Written at install time, so that its paths are those of the prefix
# actually installed into (cmake --install --prefix, or /usr inside the
# Debian package) rather than the one known at configure time. The prefix
# placeholder survives this first pass and is filled in by the second.
set(BKZOVA_PC_PREFIX "@BKZOVA_PC_PREFIX@")
set(bkzova_pc_files bkzova)
if(bkzova_static_target)
  list(APPEND bkzova_pc_files bkzova-static)
endif()
foreach(pc IN LISTS bkzova_pc_files)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc.in @ONLY)
  install(CODE "
    set(BKZOVA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_BINARY_DIR}/${pc}.pc.in\" \"${PROJECT_BINARY_DIR}/${pc}.pc\" @ONLY)
  " COMPONENT development)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)
endforeach()

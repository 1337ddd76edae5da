# Installing bkZova and finding it again: the library (shared, versioned with
# its SONAME on Linux, or static), the public header, a CMake package that
# exports bkZova::bkZova, a pkg-config file, and zova-tree with its manual.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BKZOVA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/bkZova CACHE STRING
    "Where the CMake package files of bkZova are installed, relative to the prefix")

install(TARGETS bkZova EXPORT bkZovaTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/bkZova.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

if(TARGET zova-tree)
  install(TARGETS zova-tree RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  # Its own component: the Debian package ships the manual compressed.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/zova-tree/zova-tree.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT manual)
endif()

# CMake package: find_package(bkZova CONFIG) gives the imported target
# bkZova::bkZova. The shared library links expat privately, so its users
# need nothing more; the static one brings expat (and, through the target's
# link languages, the C++ runtime) to their link.
if(BKZOVA_LIBRARY_TYPE STREQUAL "STATIC")
  set(BKZOVA_CONFIG_DEPENDENCIES [[
include(CMakeFindDependencyMacro)
if(WIN32)
  find_dependency(expat CONFIG)
  if(NOT TARGET EXPAT::EXPAT)
    add_library(EXPAT::EXPAT INTERFACE IMPORTED)
    set_target_properties(EXPAT::EXPAT PROPERTIES INTERFACE_LINK_LIBRARIES expat::expat)
  endif()
else()
  find_dependency(EXPAT)
endif()
]])
else()
  set(BKZOVA_CONFIG_DEPENDENCIES "")
endif()
install(EXPORT bkZovaTargets NAMESPACE bkZova:: FILE bkZovaTargets.cmake
        DESTINATION ${BKZOVA_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/bkZovaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/bkZovaConfig.cmake
                              INSTALL_DESTINATION ${BKZOVA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/bkZovaConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/bkZovaConfig.cmake ${PROJECT_BINARY_DIR}/bkZovaConfigVersion.cmake
        DESTINATION ${BKZOVA_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config. A static library lists what its own link needs, expat and the
# C++ runtime, and the define that the header needs on Windows; a shared one
# lists nothing private, so that linking it needs no expat.pc.
if(BKZOVA_LIBRARY_TYPE STREQUAL "STATIC")
  set(BKZOVA_PC_PRIVATE "Requires.private: expat\nLibs.private: -lstdc++")
  set(BKZOVA_PC_CFLAGS " -DBKZOVA_STATIC")
else()
  set(BKZOVA_PC_PRIVATE "")
  set(BKZOVA_PC_CFLAGS "")
endif()
# Written at install time, so that its paths are those of the prefix
# actually installed into (cmake --install --prefix, or /usr inside the
# Debian package) rather than the one known at configure time. The prefix
# placeholder survives this first pass and is filled in by the second.
set(BKZOVA_PC_PREFIX "@BKZOVA_PC_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/bkzova.pc.in ${PROJECT_BINARY_DIR}/bkzova.pc.in @ONLY)
install(CODE "
  set(BKZOVA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/bkzova.pc.in\" \"${PROJECT_BINARY_DIR}/bkzova.pc\" @ONLY)
" COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/bkzova.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

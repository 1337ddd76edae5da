# Installing bkZova and finding it again: the shared library (versioned, with
# its SONAME on Linux), the public header, a CMake package that exports
# bkZova::bkZova, a pkg-config file, and a Debian package made by CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(UNIX)
  # libbkZova.so -> libbkZova.so.1 (the SONAME) -> libbkZova.so.1.0.0. The
  # major number changes only when the 26 exports change incompatibly.
  set_target_properties(bkZova PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

set(BKZOVA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/bkZova CACHE STRING
    "Where the CMake package files of bkZova are installed, relative to the prefix")

install(TARGETS bkZova EXPORT bkZovaTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/bkZova.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

# CMake package: find_package(bkZova CONFIG) gives the imported target
# bkZova::bkZova. expat is linked privately into the shared library, so a
# consumer needs no find_dependency for it.
install(EXPORT bkZovaTargets NAMESPACE bkZova:: FILE bkZovaTargets.cmake
        DESTINATION ${BKZOVA_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/bkZovaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/bkZovaConfig.cmake
                              INSTALL_DESTINATION ${BKZOVA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/bkZovaConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/bkZovaConfig.cmake ${PROJECT_BINARY_DIR}/bkZovaConfigVersion.cmake
        DESTINATION ${BKZOVA_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: written at install time, so that its paths are those of the
# prefix actually installed into (cmake --install --prefix, or /usr inside
# the Debian package) rather than the one known at configure time.
# The prefix placeholder survives this first pass and is filled in by the
# second, at install time.
set(BKZOVA_PC_PREFIX "@BKZOVA_PC_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/bkzova.pc.in ${PROJECT_BINARY_DIR}/bkzova.pc.in @ONLY)
install(CODE "
  set(BKZOVA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/bkzova.pc.in\" \"${PROJECT_BINARY_DIR}/bkzova.pc\" @ONLY)
" COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/bkzova.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# Debian packages of the Linux build, split the usual way: libbkzova1 holds
# the shared library that programs load; libbkzova-dev the header, the
# development link and the package files. dpkg-shlibdeps derives the
# runtime's Depends from what the library links (libexpat1, libstdc++6,
# libgcc-s1, libc6).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME bkzova)
  set(CPACK_PACKAGE_VENDOR "bkZova")
  set(CPACK_PACKAGE_CONTACT "bkZova developers <bkzova@localhost>")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_COMPONENTS_ALL runtime development)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libbkzova1)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
      "bkZova turns XML text into an in-memory tree of tags that programs read,\n"
      "edit, build, copy and free through a flat C interface of 26 functions.\n"
      "expat reads the text. This package holds the shared library.")
  string(REPLACE ";" "" CPACK_COMPONENT_RUNTIME_DESCRIPTION "${CPACK_COMPONENT_RUNTIME_DESCRIPTION}")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbkzova-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  # The static link that pkg-config --static describes needs expat's own
  # development files.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS libexpat1-dev)
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
      "The C header of bkZova, its CMake package (find_package(bkZova CONFIG),\n"
      "target bkZova::bkZova) and its pkg-config file (bkzova).")
  string(REPLACE ";" "" CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "${CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION}")
  include(CPack)
endif()

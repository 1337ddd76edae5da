# Debian packages of the Linux build, made by `cpack -G DEB` in a build
# configured with -DCMAKE_INSTALL_PREFIX=/usr:
#   libbkzova1      the shared library (with shlibs, symbols, ldconfig trigger)
#   libbkzova-dev   header, development link, static library, CMake and
#                   pkg-config files, the guide and the examples
#   bkzova-tools    zova-tree and its manual page
#   python3-bkzova  the Python package with its compiled extension, for the
#                   system's python3 (built when python/ is there and
#                   python3-dev is installed)
# Each ships /usr/share/doc/<package>/ with the machine-readable copyright,
# changelog.Debian.gz and the upstream changelog.
set(BKZOVA_DEB_MAINTAINER "bkZova authors <maintainers@bkzova.invalid>")
set(BKZOVA_DEB_REVISION 1)
set(BKZOVA_DEB_VERSION ${PROJECT_VERSION}-${BKZOVA_DEB_REVISION})
set(BKZOVA_DEB_DIR ${PROJECT_BINARY_DIR}/debian)
set(BKZOVA_DEB_SOURCE ${PROJECT_SOURCE_DIR}/cmake/debian)
set(BKZOVA_DEB_PACKAGES libbkzova1 libbkzova-dev)
set(BKZOVA_DEB_COMPONENTS runtime development)
if(TARGET zova-tree)
  list(APPEND BKZOVA_DEB_PACKAGES bkzova-tools)
  list(APPEND BKZOVA_DEB_COMPONENTS tools)
endif()
# The extension is built for the system's own Python, /usr/bin/python3,
# whatever else is on PATH: that is the Python of python3-bkzova's users.
if(EXISTS ${PROJECT_SOURCE_DIR}/python/bkzova/__init__.py)
  if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
  endif()
  find_package(Python3 COMPONENTS Interpreter Development.Module)
  if(NOT Python3_Development.Module_FOUND)
    message(STATUS "python3-bkzova is not made: Python's headers (python3-dev) are missing")
  endif()
endif()
if(Python3_Development.Module_FOUND)
  list(APPEND BKZOVA_DEB_PACKAGES python3-bkzova)
  list(APPEND BKZOVA_DEB_COMPONENTS python)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/bkzova DESTINATION lib/python3/dist-packages
          COMPONENT python EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.py" PATTERN "py.typed"
          PATTERN "__pycache__" EXCLUDE)
  # bkzova._ext, named with the interpreter's ABI tag as Python looks for it.
  # It takes the library's exports from the library that the package loads,
  # so it links neither libbkZova nor libpython.
  Python3_add_library(bkzova_python_ext MODULE WITH_SOABI ${PROJECT_SOURCE_DIR}/python/src/_ext.c)
  set_target_properties(bkzova_python_ext PROPERTIES OUTPUT_NAME _ext LIBRARY_OUTPUT_DIRECTORY
                        ${PROJECT_BINARY_DIR}/python/bkzova C_VISIBILITY_PRESET hidden)
  bkzova_warnings(bkzova_python_ext)
  # The C API's slot tables hold functions as void pointers, and its
  # callbacks have fixed parameters that a function need not use.
  target_compile_options(bkzova_python_ext PRIVATE $<$<NOT:$<C_COMPILER_ID:MSVC>>:-Wno-pedantic -Wno-unused-parameter>)
  install(TARGETS bkzova_python_ext LIBRARY DESTINATION lib/python3/dist-packages/bkzova COMPONENT python
          EXCLUDE_FROM_ALL)
  # The distribution's metadata, as pip would install it, so that
  # importlib.metadata finds the package: name, version and summary from
  # python/pyproject.toml.
  file(STRINGS ${PROJECT_SOURCE_DIR}/python/pyproject.toml bkzova_py_fields REGEX "^(version|description) = ")
  string(REGEX REPLACE ".*version = \"([^\"]*)\".*" "\\1" bkzova_py_version "${bkzova_py_fields}")
  string(REGEX REPLACE ".*description = \"([^\"]*)\".*" "\\1" bkzova_py_summary "${bkzova_py_fields}")
  set(bkzova_dist_info ${BKZOVA_DEB_DIR}/python/bkzova-${bkzova_py_version}.dist-info)
  file(WRITE ${bkzova_dist_info}/METADATA
       "Metadata-Version: 2.1\nName: bkzova\nVersion: ${bkzova_py_version}\nSummary: ${bkzova_py_summary}\n"
       "License: MIT\nRequires-Python: >=3.8\n")
  install(FILES ${bkzova_dist_info}/METADATA DESTINATION lib/python3/dist-packages/bkzova-${bkzova_py_version}.dist-info
          COMPONENT python EXCLUDE_FROM_ALL)
endif()

# The copyright file in the machine-readable format, its licence text taken
# from LICENSE from "Permission" on (each line indented, empty lines as " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE bkzova_license)
string(FIND "${bkzova_license}" "Permission" bkzova_license_start)
string(SUBSTRING "${bkzova_license}" ${bkzova_license_start} -1 bkzova_license)
string(STRIP "${bkzova_license}" bkzova_license)
string(REGEX REPLACE "\n\n" "\n.\n" bkzova_license "${bkzova_license}")
string(REGEX REPLACE "\n" "\n " BKZOVA_DEB_LICENSE_TEXT " ${bkzova_license}")
configure_file(${BKZOVA_DEB_SOURCE}/copyright.in ${BKZOVA_DEB_DIR}/copyright @ONLY)
configure_file(${BKZOVA_DEB_SOURCE}/changelog.Debian.in ${BKZOVA_DEB_DIR}/changelog.Debian @ONLY)

# Compressed as Debian wants them: gzip -9n, so that the same input gives the
# same bytes (Multi-Arch: same packages must agree on every shared file).
find_program(BKZOVA_GZIP gzip REQUIRED)
set(bkzova_gz_outputs)
foreach(pair "changelog.Debian|${BKZOVA_DEB_DIR}/changelog.Debian" "changelog|${PROJECT_SOURCE_DIR}/CHANGELOG.md"
             "zova-tree.1|${PROJECT_SOURCE_DIR}/tools/zova-tree/zova-tree.1"
             "guide.md|${PROJECT_SOURCE_DIR}/docs/guide.md")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  add_custom_command(OUTPUT ${BKZOVA_DEB_DIR}/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${BKZOVA_DEB_DIR}/gz/${name}
                     COMMAND ${BKZOVA_GZIP} -9nf ${BKZOVA_DEB_DIR}/gz/${name}
                     COMMAND ${CMAKE_COMMAND} -E rename ${BKZOVA_DEB_DIR}/gz/${name}.gz ${BKZOVA_DEB_DIR}/${name}.gz
                     DEPENDS ${source} VERBATIM)
  list(APPEND bkzova_gz_outputs ${BKZOVA_DEB_DIR}/${name}.gz)
endforeach()
add_custom_target(bkzova_debian_files ALL DEPENDS ${bkzova_gz_outputs})

foreach(package component IN ZIP_LISTS BKZOVA_DEB_PACKAGES BKZOVA_DEB_COMPONENTS)
  install(FILES ${BKZOVA_DEB_DIR}/copyright ${BKZOVA_DEB_DIR}/changelog.Debian.gz ${BKZOVA_DEB_DIR}/changelog.gz
          DESTINATION share/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
if(TARGET zova-tree)
  install(FILES ${BKZOVA_DEB_DIR}/zova-tree.1.gz DESTINATION share/man/man1 COMPONENT tools EXCLUDE_FROM_ALL)
endif()
# libbkzova-dev: the guide and the examples, as readable files (no
# executable bits under /usr/share/doc).
install(FILES ${BKZOVA_DEB_DIR}/guide.md.gz DESTINATION share/doc/libbkzova-dev COMPONENT development
        EXCLUDE_FROM_ALL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION share/doc/libbkzova-dev/examples
        COMPONENT development EXCLUDE_FROM_ALL FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# A stripped install (CPACK_STRIP_FILES) also drops the compilers' .comment
# sections from the binaries, as Debian's own packaging tools do.
function(bkzova_drop_comment_section target destination component)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()
bkzova_drop_comment_section(bkZova ${CMAKE_INSTALL_LIBDIR} runtime)
# CMake strips no archive: the static library loses its debugging symbols,
# .comment and .note sections as dh_strip would take them, deterministically.
if(TARGET bkZova_static)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment --remove-section=.note
        --enable-deterministic-archives
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:bkZova_static>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT development)
endif()
if(TARGET zova-tree)
  bkzova_drop_comment_section(zova-tree ${CMAKE_INSTALL_BINDIR} tools)
endif()
if(TARGET bkzova_python_ext)
  bkzova_drop_comment_section(bkzova_python_ext lib/python3/dist-packages/bkzova python)
endif()

# libbkzova1's control files: shlibs and symbols for the programs built
# against it, and the ldconfig trigger instead of maintainer scripts.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/exports.txt bkzova_exports)
set(bkzova_symbols "libbkZova.so.${PROJECT_VERSION_MAJOR} libbkzova1 #MINVER#\n"
                   "* Build-Depends-Package: libbkzova-dev\n")
list(SORT bkzova_exports)
foreach(name IN LISTS bkzova_exports)
  list(APPEND bkzova_symbols " ${name}@Base 1.0.0\n")
endforeach()
string(REPLACE ";" "" bkzova_symbols "${bkzova_symbols}")
file(WRITE ${BKZOVA_DEB_DIR}/control/symbols "${bkzova_symbols}")
file(WRITE ${BKZOVA_DEB_DIR}/control/shlibs
     "libbkZova ${PROJECT_VERSION_MAJOR} libbkzova1 (>= ${PROJECT_VERSION_MAJOR}.0.0)\n")
file(COPY ${BKZOVA_DEB_SOURCE}/triggers DESTINATION ${BKZOVA_DEB_DIR}/control)

# libbkzova1's Depends come from dpkg-shlibdeps, run by cpack on the built
# library (cmake/DebianRuntimeDepends.cmake). CPack's own run would also find
# the library under /usr/lib and add ldconfig maintainer scripts, which the
# trigger replaces.
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake CONTENT "
set(BKZOVA_LIBRARY_FILE \"$<TARGET_FILE:bkZova>\")
set(BKZOVA_SHLIBDEPS_DIR \"${BKZOVA_DEB_DIR}/shlibdeps\")
set(BKZOVA_NM \"${CMAKE_NM}\")
set(BKZOVA_EXPAT_MINIMUM \"${BKZOVA_EXPAT_MINIMUM}\")
# For bkzova-tools: dpkg-shlibdeps finds libbkZova.so.1 in the build tree;
# the dependency on libbkzova1 comes from the component's own dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS \"$<TARGET_FILE_DIR:bkZova>\")
include(\"${PROJECT_SOURCE_DIR}/cmake/DebianRuntimeDepends.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bkzova)
set(CPACK_PACKAGE_VENDOR "the bkZova authors")
set(CPACK_PACKAGE_CONTACT "${BKZOVA_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPack puts a summary that differs from its default in front of every
# description; each package's description starts with its own synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BKZOVA_DEB_REVISION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL ${BKZOVA_DEB_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libbkzova1)
# CPack of CMake 3.25 writes no Multi-Arch field: it rides on the line of
# the Section field, which CPack writes as given.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs\nMulti-Arch: same")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    "${BKZOVA_DEB_DIR}/control/shlibs;${BKZOVA_DEB_DIR}/control/symbols;${BKZOVA_DEB_DIR}/control/triggers")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "XML to an in-memory tree of tags, behind a flat C interface\n"
    "bkZova turns XML text into an in-memory tree of tags that programs read,\n"
    "edit, build, copy and free through a flat C interface of 26 functions.\n"
    "expat reads the text, bkZova builds the tree.\n"
    ".\n"
    "This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbkzova-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION "libdevel\nMulti-Arch: same")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
# bkzova-static.pc and the static CMake target need expat's own files.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS libexpat1-dev)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "XML to an in-memory tree of tags - development files\n"
    "bkZova turns XML text into an in-memory tree of tags that programs read,\n"
    "edit, build, copy and free through a flat C interface of 26 functions.\n"
    ".\n"
    "This package holds the C header, the static library, the CMake package\n"
    "(find_package(bkZova CONFIG), targets bkZova::bkZova and\n"
    "bkZova::bkZova_static), the pkg-config files (bkzova, bkzova-static), the\n"
    "guide and the examples.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME bkzova-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION text)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "print the tag tree of an XML document\n"
    "zova-tree reads an XML document with the bkZova library and prints one\n"
    "line per tag: its name, its attributes in order and its text. With\n"
    "--stats it prints counts, depth, size and speed instead.")

# The extension is built for one Python version: python3-bkzova needs a
# python3 of that version (as dh-python writes it), and libc through
# dpkg-shlibdeps.
if(Python3_Development.Module_FOUND)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-bkzova)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  math(EXPR bkzova_python_next "${Python3_VERSION_MINOR} + 1")
  string(CONCAT CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (<< ${Python3_VERSION_MAJOR}.${bkzova_python_next}), "
         "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), libbkzova1 (>= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "XML to an in-memory tree of tags - Python 3 module\n"
      "bkZova turns XML text into an in-memory tree of tags that programs read,\n"
      "edit, build, copy and free through a flat C interface of 26 functions.\n"
      ".\n"
      "This package holds the Python module bkzova, which reads the trees through\n"
      "a compiled extension, edits them through ctypes and frees every tree it\n"
      "owns.")
endif()

foreach(component RUNTIME DEVELOPMENT TOOLS PYTHON)
  string(REPLACE ";" "" CPACK_DEBIAN_${component}_DESCRIPTION "${CPACK_DEBIAN_${component}_DESCRIPTION}")
endforeach()
include(CPack)

# Included by cpack (CPACK_PROJECT_CONFIG_FILE): works out libbkzova1's
# Depends with dpkg-shlibdeps on the built library, as CPack would, but
# without CPack's ldconfig maintainer scripts.
#
# libexpat1 is worked out here instead: dpkg-shlibdeps counts the weak
# references too, which need nothing (the library asks at run time whether
# expat has them). Its version is the newest that libexpat1's symbols file
# gives for a strong reference, and never below the oldest expat the
# library supports.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(MAKE_DIRECTORY ${BKZOVA_SHLIBDEPS_DIR}/debian)
  file(WRITE ${BKZOVA_SHLIBDEPS_DIR}/debian/control "")
  execute_process(COMMAND dpkg-shlibdeps -O -xlibexpat1 ${BKZOVA_LIBRARY_FILE}
                  WORKING_DIRECTORY ${BKZOVA_SHLIBDEPS_DIR}
                  OUTPUT_VARIABLE bkzova_shlibdeps
                  ERROR_VARIABLE bkzova_shlibdeps_error
                  RESULT_VARIABLE bkzova_shlibdeps_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT bkzova_shlibdeps_result EQUAL 0 OR NOT bkzova_shlibdeps MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${BKZOVA_LIBRARY_FILE}: ${bkzova_shlibdeps_error}")
  endif()
  string(REPLACE ", " ";" bkzova_depends "${CMAKE_MATCH_1}")

  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE bkzova_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND dpkg-query --control-show libexpat1:${bkzova_arch} symbols
                  OUTPUT_VARIABLE bkzova_expat_symbols RESULT_VARIABLE bkzova_result)
  if(NOT bkzova_result EQUAL 0)
    message(FATAL_ERROR "libexpat1:${bkzova_arch} has no symbols file")
  endif()
  execute_process(COMMAND ${BKZOVA_NM} -D --undefined-only ${BKZOVA_LIBRARY_FILE}
                  OUTPUT_VARIABLE bkzova_undefined RESULT_VARIABLE bkzova_result)
  if(NOT bkzova_result EQUAL 0)
    message(FATAL_ERROR "${BKZOVA_NM} failed on ${BKZOVA_LIBRARY_FILE}")
  endif()
  set(bkzova_expat_needed ${BKZOVA_EXPAT_MINIMUM})
  string(REGEX MATCHALL "[^\n]+" bkzova_undefined "${bkzova_undefined}")
  foreach(line IN LISTS bkzova_undefined)
    if(line MATCHES "^ *U (XML_[A-Za-z0-9_]+)$")
      set(name ${CMAKE_MATCH_1})
      if(NOT bkzova_expat_symbols MATCHES "\n ${name}@Base ([^ \n]+)")
        message(FATAL_ERROR "libexpat1's symbols file does not list ${name}, which the library needs")
      endif()
      execute_process(COMMAND dpkg --compare-versions ${CMAKE_MATCH_1} gt ${bkzova_expat_needed}
                      RESULT_VARIABLE bkzova_newer)
      if(bkzova_newer EQUAL 0)
        set(bkzova_expat_needed ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  list(APPEND bkzova_depends "libexpat1 (>= ${bkzova_expat_needed})")
  list(SORT bkzova_depends)
  list(JOIN bkzova_depends ", " CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS)
endif()

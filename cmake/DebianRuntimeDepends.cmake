# Included by cpack (CPACK_PROJECT_CONFIG_FILE): works out libbkzova1's
# Depends with dpkg-shlibdeps on the built library, as CPack would, but
# without CPack's ldconfig maintainer scripts.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(MAKE_DIRECTORY ${BKZOVA_SHLIBDEPS_DIR}/debian)
  file(WRITE ${BKZOVA_SHLIBDEPS_DIR}/debian/control "")
  execute_process(COMMAND dpkg-shlibdeps -O ${BKZOVA_LIBRARY_FILE}
                  WORKING_DIRECTORY ${BKZOVA_SHLIBDEPS_DIR}
                  OUTPUT_VARIABLE bkzova_shlibdeps
                  ERROR_VARIABLE bkzova_shlibdeps_error
                  RESULT_VARIABLE bkzova_shlibdeps_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT bkzova_shlibdeps_result EQUAL 0 OR NOT bkzova_shlibdeps MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${BKZOVA_LIBRARY_FILE}: ${bkzova_shlibdeps_error}")
  endif()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()

# Warnings shared by every target of the project; errors when BKZOVA_WERROR.
function(bkzova_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${BKZOVA_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion $<$<BOOL:${BKZOVA_WERROR}>:-Werror>)
  endif()
endfunction()

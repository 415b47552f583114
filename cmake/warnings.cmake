# The warnings of the project's own targets, given to each of them by
# lossless_warnings(TARGET) and to no other, so that GoogleTest is built with
# its own. With LOSSLESS_WERROR on they are errors (-Werror, /WX), as CI has
# them. LOSSLESS_WERROR=ON in the environment turns them into errors too, so
# that CI's native build is configured by the README's own command.
if(LOSSLESS_WERROR OR "$ENV{LOSSLESS_WERROR}")
  set(lossless_werror ON)
  message(STATUS "Warnings are errors (LOSSLESS_WERROR)")
else()
  set(lossless_werror OFF)
endif()

# lossless_warnings(TARGET): GCC and Clang warn with -Wall -Wextra -Wpedantic,
# MSVC with /W4 and reads the sources as UTF-8: a comment in a header holds
# a letter outside ASCII, which MSVC warns about under another code page.
function(lossless_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
  if(lossless_werror)
    set_property(TARGET ${target} PROPERTY COMPILE_WARNING_AS_ERROR ON)
  endif()
endfunction()

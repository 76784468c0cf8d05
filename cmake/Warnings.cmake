# Warnings on the project's own code; the library also checks sign conversions and casts. They
# become errors only when asked (WPGFILTER_WERROR, which the project's test script sets), never
# for a user's or a distribution's build.
option(WPGFILTER_WERROR "Treat warnings as errors" OFF)

function(wpgfilter_warnings target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wcast-align
    -Wnon-virtual-dtor -Wno-sign-conversion)
  if(WPGFILTER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(wpgfilter_strict_warnings target)
  wpgfilter_warnings(${target})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wsign-conversion -Wold-style-cast)
  endif()
endfunction()

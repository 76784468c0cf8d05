# Warnings as errors on the project's own code; the library also checks sign conversions.
function(wpgfilter_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wcast-align
    -Wnon-virtual-dtor -Wno-sign-conversion -Werror)
endfunction()

function(wpgfilter_strict_warnings target)
  wpgfilter_warnings(${target})
  target_compile_options(${target} PRIVATE -Wsign-conversion -Wold-style-cast)
endfunction()

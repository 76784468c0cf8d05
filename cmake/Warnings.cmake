# Warnings as errors on the project's own code.
function(wpgfilter_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wcast-align -Wnon-virtual-dtor -Werror)
endfunction()

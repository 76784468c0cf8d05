# Run by CPack between the install into its staging tree and the packaging: compresses every
# manual page there with gzip -9n, as Debian's packaging tools do.
file(GLOB_RECURSE files "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(page ${files})
  if(page MATCHES "/share/man/man[1-9]/[^/]+\\.[1-9]$")
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${page}")
    endif()
  endif()
endforeach()

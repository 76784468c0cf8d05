# The manual page wpgconv.1, made at build time from the section "wpgconv(1)" of README.md, which
# is the one source of wpgconv's manual; the test manual_page checks it against wpgconv itself.
set(WPGFILTER_MANUAL ${PROJECT_BINARY_DIR}/wpgconv.1)
add_custom_command(OUTPUT ${WPGFILTER_MANUAL}
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${WPGFILTER_MANUAL}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/ReadmeToManual.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/ReadmeToManual.cmake
  COMMENT "Making the manual page wpgconv.1 from README.md"
  VERBATIM)
add_custom_target(wpgconv_manual ALL DEPENDS ${WPGFILTER_MANUAL})

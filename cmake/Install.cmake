# What an install puts where, in three components as distributions split them: Runtime (the
# shared library), Development (the header, the link name, wpgfilter.pc and the CMake package) and
# Tools (wpgconv and its manual). cmake/Packages.cmake makes Debian packages of them.
include(CMakePackageConfigHelpers)

install(TARGETS wpgfilter EXPORT wpgfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES include/wpgfilter/wpgfilter.h ${PROJECT_BINARY_DIR}/include/wpgfilter/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wpgfilter COMPONENT Development)

# The CMake package finds itself from where it lies, so it is right for any prefix, a tree copied
# elsewhere included.
set(WPGFILTER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wpgfilter)
install(EXPORT wpgfilterTargets NAMESPACE wpgfilter:: DESTINATION ${WPGFILTER_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(cmake/wpgfilterConfig.cmake.in ${PROJECT_BINARY_DIR}/wpgfilterConfig.cmake
  INSTALL_DESTINATION ${WPGFILTER_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wpgfilterConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wpgfilterConfig.cmake ${PROJECT_BINARY_DIR}/wpgfilterConfigVersion.cmake
  DESTINATION ${WPGFILTER_CMAKE_DIR} COMPONENT Development)

# wpgfilter.pc, likewise: its prefix is reached from the file's own folder through as many ".."
# as the library folder is deep (three for lib/x86_64-linux-gnu/pkgconfig). Folders given as
# absolute paths stay absolute.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(WPGFILTER_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(WPGFILTER_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
else()
  file(RELATIVE_PATH up "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(WPGFILTER_PC_PREFIX "\${pcfiledir}/${up}")
  set(WPGFILTER_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(WPGFILTER_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  set(WPGFILTER_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(cmake/wpgfilter.pc.in ${PROJECT_BINARY_DIR}/wpgfilter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wpgfilter.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

if(TARGET wpgconv)
  # Outside the linker's own folders wpgconv finds the library beside itself, relative to its
  # folder, so a tree copied elsewhere works too.
  set(system_dirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
  if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST system_dirs)
    file(RELATIVE_PATH bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    set_target_properties(wpgconv PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
  install(TARGETS wpgconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
  install(FILES ${WPGFILTER_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tools)
endif()

# Packages are made of wpgfilter built on its own, not of a project it is part of.
if(WPGFILTER_TOP_LEVEL)
  include(cmake/Packages.cmake)
endif()

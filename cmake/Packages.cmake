# Debian packages of the install components, made by `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr:
#   libwpgfilter<SONAME version>  the shared library
#   libwpgfilter-dev              the header, the link name, wpgfilter.pc and the CMake package
#   wpgconv                       the command-line host and its manual (when wpgconv is built)
# Their version is the project's. The library package carries a shlibs file and the trigger that
# runs ldconfig; the others depend on it at exactly this version, and on what dpkg-shlibdeps finds.
set(CPACK_PACKAGE_NAME wpgfilter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's summary is the first line of its description below; a common summary would
# be put in front of them all.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(WPGFILTER_PACKAGE_MAINTAINER "wpgfilter developers" CACHE STRING "Maintainer named in the Debian packages")
set(CPACK_PACKAGE_CONTACT "${WPGFILTER_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
if(TARGET wpgconv)
  list(APPEND CPACK_COMPONENTS_ALL Tools)
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
find_program(WPGFILTER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(WPGFILTER_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # wpgconv's dependency on the library is the component dependency below; dpkg-shlibdeps only
  # has to find the library here, in the build tree, to read what it needs in turn.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  foreach(config ${CMAKE_CONFIGURATION_TYPES})
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/${config})
  endforeach()
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libwpgfilter${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "reader of WordPerfect Graphics (WPG) files for viewer hosts
wpgfilter reads WordPerfect Graphics files (WPG, version-1 records) for viewer
hosts and delivers the picture through callbacks: the palette and scan lines
of a bitmap, or the pens, brushes, fonts and items of a drawing.

This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libwpgfilter-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "reader of WordPerfect Graphics (WPG) files - development files
wpgfilter reads WordPerfect Graphics files (WPG, version-1 records) for viewer
hosts.

This package holds the C header, wpgfilter.pc and the CMake package
(find_package(wpgfilter), target wpgfilter::wpgfilter).")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME wpgconv)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_TOOLS_DEPENDS Runtime)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "convert WordPerfect Graphics (WPG) files to SVG and PNG
wpgconv reads WPG files through the wpgfilter library, as a viewer host does,
and writes a drawing as SVG and a bitmap as PNG, or shows every callback the
filter sends.")

# Manual pages go into packages compressed, as Debian wants them.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CompressManuals.cmake)

include(CPack)

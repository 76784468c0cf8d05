# The optional parts of the build and what each needs, found in one place.
#
# The library needs a C++20 compiler and nothing else. Each optional part has a setting
# WPGFILTER_BUILD_<PART> of ON, OFF or AUTO (the default). AUTO builds the part when wpgfilter is
# the top-level project and everything the part needs is found; otherwise the part is off, with
# one status line that says what is missing and which Debian package brings it. ON insists: a
# missing dependency stops the configure with an error that says so. Used as a subproject,
# wpgfilter builds the library alone unless a part is asked for with ON.
#
# Once wpgfilter_resolve_parts() has run, WPGFILTER_BUILD_<PART> holds ON or OFF, so the
# subdirectories test it with a plain if().
#
# To add a dependency: one wpgfilter_dependency() line below, and a macro wpgfilter_find_<NAME>
# that finds it and sets WPGFILTER_HAVE_<NAME> (imported targets it makes are seen by every
# subdirectory). To let a part use it, add its name to the part's list in wpgfilter_resolve_parts().

set(WPGFILTER_DEPENDENCIES "")

# wpgfilter_dependency(NAME "what it is" "Debian packages")
function(wpgfilter_dependency name what packages)
  set(WPGFILTER_DEPENDENCIES ${WPGFILTER_DEPENDENCIES} ${name} PARENT_SCOPE)
  set(WPGFILTER_WHAT_${name} "${what}" PARENT_SCOPE)
  set(WPGFILTER_DEBIAN_${name} "${packages}" PARENT_SCOPE)
endfunction()

wpgfilter_dependency(THREADS "the thread library" "libc6-dev")
wpgfilter_dependency(GTEST "GoogleTest with GoogleMock" "libgtest-dev libgmock-dev")
wpgfilter_dependency(GTEST_SOURCES "GoogleTest's sources, built for the target" "googletest")
wpgfilter_dependency(PKGCONFIG "pkg-config" "pkg-config")
wpgfilter_dependency(CAIRO "cairo" "libcairo2-dev")
wpgfilter_dependency(AGG "the AGG rasteriser" "libagg-dev")
wpgfilter_dependency(DEFLATE "libdeflate" "libdeflate-dev")
wpgfilter_dependency(ZLIB "zlib" "zlib1g-dev")
wpgfilter_dependency(LIBXML2 "libxml2" "libxml2-dev")
wpgfilter_dependency(BENCHMARK "Google Benchmark" "libbenchmark-dev")
# Run by a test only, not built with: the README's recipe for many machines, which the test runs
# here and, when these are found, across a local ssh.
wpgfilter_dependency(PARALLEL "GNU parallel" "parallel")
wpgfilter_dependency(SSH "ssh, sshd and rsync" "openssh-client openssh-server rsync")

macro(wpgfilter_find_THREADS)
  find_package(Threads QUIET)
  set(WPGFILTER_HAVE_THREADS ${Threads_FOUND})
endmacro()

macro(wpgfilter_find_GTEST)
  find_package(GTest QUIET)
  if(TARGET GTest::gtest AND TARGET GTest::gtest_main AND TARGET GTest::gmock)
    set(WPGFILTER_HAVE_GTEST TRUE)
  else()
    set(WPGFILTER_HAVE_GTEST FALSE)
  endif()
endmacro()

# The Windows build compiles GoogleTest from its sources with the cross compiler.
set(WPGFILTER_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
macro(wpgfilter_find_GTEST_SOURCES)
  if(EXISTS ${WPGFILTER_GTEST_SOURCE_DIR}/CMakeLists.txt)
    set(WPGFILTER_HAVE_GTEST_SOURCES TRUE)
  else()
    set(WPGFILTER_HAVE_GTEST_SOURCES FALSE)
  endif()
endmacro()

macro(wpgfilter_find_PKGCONFIG)
  find_package(PkgConfig QUIET)
  set(WPGFILTER_HAVE_PKGCONFIG ${PKG_CONFIG_FOUND})
endmacro()

# Finds a pkg-config module `module` as the imported target PkgConfig::<prefix>.
macro(wpgfilter_find_pkg_config_module name prefix module)
  set(WPGFILTER_HAVE_${name} FALSE)
  if(NOT DEFINED WPGFILTER_HAVE_PKGCONFIG)
    wpgfilter_find_PKGCONFIG()
  endif()
  if(WPGFILTER_HAVE_PKGCONFIG)
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
    if(TARGET PkgConfig::${prefix})
      set(WPGFILTER_HAVE_${name} TRUE)
    endif()
  endif()
endmacro()

macro(wpgfilter_find_CAIRO)
  wpgfilter_find_pkg_config_module(CAIRO CAIRO cairo)
endmacro()

macro(wpgfilter_find_AGG)
  wpgfilter_find_pkg_config_module(AGG AGG libagg)
endmacro()

macro(wpgfilter_find_DEFLATE)
  wpgfilter_find_pkg_config_module(DEFLATE DEFLATE libdeflate)
endmacro()

macro(wpgfilter_find_LIBXML2)
  wpgfilter_find_pkg_config_module(LIBXML2 LIBXML2 libxml-2.0)
endmacro()

macro(wpgfilter_find_ZLIB)
  find_package(ZLIB QUIET)
  set(WPGFILTER_HAVE_ZLIB ${ZLIB_FOUND})
endmacro()

macro(wpgfilter_find_PARALLEL)
  find_program(WPGFILTER_PARALLEL_PROGRAM parallel)
  if(WPGFILTER_PARALLEL_PROGRAM)
    set(WPGFILTER_HAVE_PARALLEL TRUE)
  else()
    set(WPGFILTER_HAVE_PARALLEL FALSE)
  endif()
endmacro()

macro(wpgfilter_find_SSH)
  find_program(WPGFILTER_SSH_PROGRAM ssh)
  find_program(WPGFILTER_SSHD_PROGRAM sshd PATHS /usr/sbin)
  find_program(WPGFILTER_RSYNC_PROGRAM rsync)
  if(WPGFILTER_SSH_PROGRAM AND WPGFILTER_SSHD_PROGRAM AND WPGFILTER_RSYNC_PROGRAM)
    set(WPGFILTER_HAVE_SSH TRUE)
  else()
    set(WPGFILTER_HAVE_SSH FALSE)
  endif()
endmacro()

macro(wpgfilter_find_BENCHMARK)
  find_package(benchmark CONFIG QUIET)
  if(TARGET benchmark::benchmark)
    set(WPGFILTER_HAVE_BENCHMARK TRUE)
  else()
    set(WPGFILTER_HAVE_BENCHMARK FALSE)
  endif()
endmacro()

# Finds each dependency once; later calls reuse the answer.
macro(wpgfilter_need name)
  if(NOT DEFINED WPGFILTER_HAVE_${name})
    cmake_language(CALL wpgfilter_find_${name})
  endif()
endmacro()

# wpgfilter_part(PART "what the part is" [SETTING VAR] [UNLESS "why it cannot be built here"]
#                NEEDS dep...)
# Decides WPGFILTER_BUILD_<PART> (ON or OFF) from the setting VAR (by default
# WPGFILTER_BUILD_<PART> itself) and the dependencies the part needs.
macro(wpgfilter_part part what)
  cmake_parse_arguments(_wp "" "SETTING;UNLESS" "NEEDS" ${ARGN})
  if(NOT _wp_SETTING)
    set(_wp_SETTING WPGFILTER_BUILD_${part})
  endif()
  if(DEFINED _wpgfilter_setting_${_wp_SETTING})
    set(_wp_value "${_wpgfilter_setting_${_wp_SETTING}}")
  else()
    set(_wp_value "${${_wp_SETTING}}")
    set(_wpgfilter_setting_${_wp_SETTING} "${_wp_value}")
  endif()
  string(TOUPPER "${_wp_value}" _wp_value)
  if(_wp_value STREQUAL "AUTO")
    set(_wp_insist FALSE)
    set(_wp_wanted ${WPGFILTER_TOP_LEVEL})
  elseif(_wp_value MATCHES "^(ON|1|YES|TRUE|Y)$")
    set(_wp_insist TRUE)
    set(_wp_wanted TRUE)
  elseif(_wp_value MATCHES "^(OFF|0|NO|FALSE|N)?$")
    set(_wp_insist FALSE)
    set(_wp_wanted FALSE)
  else()
    message(FATAL_ERROR "wpgfilter: ${_wp_SETTING} is '${_wp_value}'; it takes ON, OFF or AUTO")
  endif()

  set(_wp_missing "")
  if(_wp_wanted AND NOT _wp_UNLESS)
    foreach(_wp_dep ${_wp_NEEDS})
      wpgfilter_need(${_wp_dep})
      if(NOT WPGFILTER_HAVE_${_wp_dep})
        string(REPLACE ";" " " _wp_packages "${WPGFILTER_DEBIAN_${_wp_dep}}")
        list(APPEND _wp_missing "${WPGFILTER_WHAT_${_wp_dep}} (Debian: ${_wp_packages})")
      endif()
    endforeach()
    string(REPLACE ";" ", " _wp_missing "${_wp_missing}")
  endif()

  if(_wp_wanted AND NOT _wp_UNLESS AND NOT _wp_missing)
    set(WPGFILTER_BUILD_${part} ON)
    if(WPGFILTER_TOP_LEVEL)
      message(STATUS "wpgfilter: ${what}: on")
    endif()
  elseif(_wp_insist AND _wp_UNLESS)
    message(FATAL_ERROR "wpgfilter: ${_wp_SETTING} is ON, but the ${what}: ${_wp_UNLESS}.")
  elseif(_wp_insist)
    message(FATAL_ERROR "wpgfilter: ${_wp_SETTING} is ON, but the ${what} needs what was not found: "
                        "${_wp_missing}. Install it, or configure with -D${_wp_SETTING}=OFF.")
  else()
    set(WPGFILTER_BUILD_${part} OFF)
    if(NOT WPGFILTER_TOP_LEVEL)
    elseif(_wp_wanted AND _wp_UNLESS)
      message(STATUS "wpgfilter: ${what}: off, ${_wp_UNLESS}")
    elseif(_wp_wanted)
      message(STATUS "wpgfilter: ${what}: off, not found: ${_wp_missing}")
    else()
      message(STATUS "wpgfilter: ${what}: off")
    endif()
  endif()
endmacro()

# The settings of the optional parts.
set(WPGFILTER_BUILD_TESTS AUTO CACHE STRING "Build the tests: ON, OFF or AUTO")
set(WPGFILTER_BUILD_TOOLS AUTO CACHE STRING "Build the command-line host wpgconv: ON, OFF or AUTO")
set(WPGFILTER_BUILD_FUZZ AUTO CACHE STRING
    "Build the fuzz harnesses (libFuzzer with clang, a replay main with any compiler): ON, OFF or AUTO")
set(WPGFILTER_BUILD_BENCH AUTO CACHE STRING "Build the benchmarks: ON, OFF or AUTO")
foreach(_part TESTS TOOLS FUZZ BENCH)
  set_property(CACHE WPGFILTER_BUILD_${_part} PROPERTY STRINGS AUTO ON OFF)
endforeach()

# What each part needs.
macro(wpgfilter_resolve_parts)
  if(WIN32)
    # Built for Windows, the tests are programs that load the DLL (tests/windows).
    set(_wpgfilter_posix_only "built for POSIX systems only")
    wpgfilter_part(TESTS "tests" NEEDS GTEST_SOURCES)
    wpgfilter_part(TOOLS "command-line host wpgconv" UNLESS ${_wpgfilter_posix_only})
    wpgfilter_part(FUZZ "fuzz harnesses" UNLESS ${_wpgfilter_posix_only})
    wpgfilter_part(BENCH "benchmarks" UNLESS ${_wpgfilter_posix_only})
  else()
    wpgfilter_part(TESTS "tests" NEEDS GTEST THREADS)
    wpgfilter_part(TOOLS "command-line host wpgconv" NEEDS PKGCONFIG CAIRO AGG DEFLATE ZLIB THREADS)
    # The harness replays its inputs as a test and takes its seeds from the tests' builder.
    if(WPGFILTER_BUILD_TESTS)
      wpgfilter_part(FUZZ "fuzz harnesses" NEEDS)
    else()
      wpgfilter_part(FUZZ "fuzz harnesses" UNLESS "they need the tests, which are off")
    endif()
    wpgfilter_part(BENCH "benchmarks" NEEDS BENCHMARK)
  endif()
  # wpgconv's tests come with the tests whenever wpgconv is built, and insist as the tests do.
  if(WPGFILTER_BUILD_TESTS AND WPGFILTER_BUILD_TOOLS)
    wpgfilter_part(TOOL_TESTS "tests of wpgconv" SETTING WPGFILTER_BUILD_TESTS NEEDS LIBXML2)
  else()
    set(WPGFILTER_BUILD_TOOL_TESTS OFF)
  endif()
endmacro()

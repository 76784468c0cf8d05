# Cross-compiles for 32-bit Windows (i686) with Debian's mingw-w64, e.g.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
# Test programs run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The POSIX thread model gives the tests std::thread and std::mutex; everything is linked
# statically, so no MinGW runtime DLL is needed at run time.
set(WPGFILTER_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${WPGFILTER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WPGFILTER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WPGFILTER_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${WPGFILTER_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump for the target")

set(CMAKE_FIND_ROOT_PATH /usr/${WPGFILTER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(WPGFILTER_WINE wine)
if(WPGFILTER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WPGFILTER_WINE})
endif()

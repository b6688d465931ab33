# Cross-builds for 64-bit Windows with Debian's mingw-w64 compiler (the posix
# thread model, so std::thread works). The libraries come from the prefix
# scripts/windows/dependencies.sh builds, named by QUENMORI_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT QUENMORI_WINDOWS_PREFIX AND DEFINED ENV{QUENMORI_WINDOWS_PREFIX})
  set(QUENMORI_WINDOWS_PREFIX "$ENV{QUENMORI_WINDOWS_PREFIX}")
endif()
# try_compile projects read the toolchain file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUENMORI_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${QUENMORI_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

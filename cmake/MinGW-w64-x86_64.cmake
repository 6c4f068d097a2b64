# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which
# std::thread and std::mutex need).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64-x86_64.cmake -DVELMO_STAGING=<folder> ...
# VELMO_STAGING holds what Debian has for Linux only: the header-only packages and GoogleTest,
# staged by scripts/build-windows.sh. The host's /usr/include must never be searched: glibc's
# headers would shadow MinGW's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMO_MINGW_TRIPLE}-windres)

# Passed on to try_compile projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMO_STAGING)
set(CMAKE_FIND_ROOT_PATH /usr/${VELMO_MINGW_TRIPLE})
if(VELMO_STAGING)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VELMO_STAGING})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and GoogleTest's discovery run the test programs through Wine.
find_program(VELMO_WINE wine)
if(VELMO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMO_WINE})
endif()

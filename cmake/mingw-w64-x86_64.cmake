# Cross build for 64-bit Windows from Debian with MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The test programs run under Wine (CMAKE_CROSSCOMPILING_EMULATOR), where they see the
# Linux file system as drive Z:.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORLIX_MINGW_PREFIX x86_64-w64-mingw32)
# The posix threads variant: std::thread and std::mutex come with it.
set(CMAKE_C_COMPILER ${VORLIX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORLIX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VORLIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORLIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VORLIX_WINE NAMES wine wine64)
if(VORLIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORLIX_WINE})
endif()

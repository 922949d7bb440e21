# Cross-compiling for Windows with Debian's MinGW-w64 compilers.
# ZOREZORU_MINGW_ARCH picks the target: i686 (the 32-bit console program,
# the default) or x86_64.
set(ZOREZORU_MINGW_ARCH "i686" CACHE STRING "MinGW-w64 target: i686 or x86_64")
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZOREZORU_MINGW_ARCH})
set(triple ${ZOREZORU_MINGW_ARCH}-w64-mingw32)
# The POSIX thread model, whose C++ library has std::mutex, which GoogleTest
# needs; the program, linked statically, still imports only system DLLs.
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

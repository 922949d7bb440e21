# Cross-compiling the POSIX program with Debian's cross compilers, its tests
# run under Debian's qemu user-mode emulators. ZOREZORU_CROSS_ARCH picks the
# target: aarch64, s390x or i686.
set(ZOREZORU_CROSS_ARCH "aarch64" CACHE STRING "Target processor: aarch64, s390x or i686")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ZOREZORU_CROSS_ARCH})
set(triple ${ZOREZORU_CROSS_ARCH}-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu names the 32-bit x86 emulator after i386. Every test program goes
# through the emulator, even where the machine could start it natively, so
# that no machine skips a case its neighbour runs.
if(ZOREZORU_CROSS_ARCH STREQUAL "i686")
  set(qemu qemu-i386-static)
else()
  set(qemu qemu-${ZOREZORU_CROSS_ARCH}-static)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${triple})

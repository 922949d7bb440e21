# Cross-compiling the POSIX program with Debian's cross compilers, its tests
# run under Debian's qemu user-mode emulators. ZOREZORU_CROSS_ARCH names the
# target, a platform of linux-platforms.cmake.
set(ZOREZORU_CROSS_ARCH "aarch64" CACHE STRING "Target platform, as in cmake/linux-platforms.cmake")
include(${CMAKE_CURRENT_LIST_DIR}/linux-platforms.cmake)
zorezoru_linux_platform(platform ${ZOREZORU_CROSS_ARCH} target)
if(NOT target_platform)
  message(FATAL_ERROR "ZOREZORU_CROSS_ARCH: no Linux platform ${ZOREZORU_CROSS_ARCH}")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${target_processor})
set(CMAKE_C_COMPILER ${target_triple}-gcc)
set(CMAKE_CXX_COMPILER ${target_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${target_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every test program goes through the emulator, even where the machine
# could start it natively, so that no machine skips a case its neighbour
# runs.
set(CMAKE_CROSSCOMPILING_EMULATOR ${target_qemu} -L /usr/${target_triple})
# qemu's RISC-V processor has no vector extension unless asked; with it,
# the program takes its vector path, and a test of its own runs without.
if(target_processor STREQUAL "riscv64")
  list(INSERT CMAKE_CROSSCOMPILING_EMULATOR 1 -cpu rv64,v=true,vext_spec=v1.0)
endif()

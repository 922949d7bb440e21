# The Linux platforms the program is released for: the one list that the
# cross toolchain, the compiler flags, the packages and the tests read.
#
#   platform  the preset linux-<platform>; the native build finds its row by
#             processor
#   processor CMAKE_SYSTEM_PROCESSOR, as `uname -m` names it there
#   triple    Debian's cross compiler, and the folder of its C library
#   qemu      the user-mode emulator the tests run under
#   deb, rpm  the architecture in the package names
#   link      static-pie where the target's static C library can start a
#             position-independent program (it has rcrt1.o), else static
#   image     the container image's platform: architecture, and /variant
#             where the architecture has several
set(ZOREZORU_LINUX_PLATFORMS
  # platform processor triple                 qemu                deb     rpm     link       image
  "x86_64    x86_64    x86_64-linux-gnu       qemu-x86_64-static  amd64   x86_64  static-pie amd64"
  "aarch64   aarch64   aarch64-linux-gnu      qemu-aarch64-static arm64   aarch64 static-pie arm64"
  "s390x     s390x     s390x-linux-gnu        qemu-s390x-static   s390x   s390x   static     s390x"
  "i686      i686      i686-linux-gnu         qemu-i386-static    i386    i686    static-pie 386"
  "armhf     armv7l    arm-linux-gnueabihf    qemu-arm-static     armhf   armv7hl static     arm/v7"
  "ppc64el   ppc64le   powerpc64le-linux-gnu  qemu-ppc64le-static ppc64el ppc64le static     ppc64le"
  "riscv64   riscv64   riscv64-linux-gnu      qemu-riscv64-static riscv64 riscv64 static     riscv64")

# zorezoru_linux_platform(COLUMN VALUE PREFIX): the row whose COLUMN
# (platform or processor) is VALUE, as PREFIX_platform, PREFIX_processor and
# so on; PREFIX_platform is empty where there is no such row.
set(ZOREZORU_LINUX_PLATFORM_COLUMNS platform processor triple qemu deb rpm link image)
function(zorezoru_linux_platform column value prefix)
  set(columns ${ZOREZORU_LINUX_PLATFORM_COLUMNS})
  foreach(name IN LISTS columns)
    set(${prefix}_${name} "" PARENT_SCOPE)
  endforeach()
  list(FIND columns ${column} index)
  foreach(row IN LISTS ZOREZORU_LINUX_PLATFORMS)
    string(REGEX REPLACE "[ ]+" ";" fields "${row}")
    list(GET fields ${index} key)
    if(key STREQUAL value)
      foreach(name field IN ZIP_LISTS columns fields)
        set(${prefix}_${name} ${field} PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
endfunction()

# zorezoru_linux_platforms_column(COLUMN OUT): COLUMN of every row, in the
# list's order, as the list OUT.
function(zorezoru_linux_platforms_column column out)
  list(FIND ZOREZORU_LINUX_PLATFORM_COLUMNS ${column} index)
  set(values "")
  foreach(row IN LISTS ZOREZORU_LINUX_PLATFORMS)
    string(REGEX REPLACE "[ ]+" ";" fields "${row}")
    list(GET fields ${index} value)
    list(APPEND values ${value})
  endforeach()
  set(${out} ${values} PARENT_SCOPE)
endfunction()

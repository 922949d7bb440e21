# Release packages, each with a .sha256 beside it: on Linux a tar.gz of the
# install tree, a Debian package and an RPM package; on Windows a zip and an
# MSI installer. Each depends on the sources alone: one time for everything
# in it (package-time.cmake), a staging tree settled before it is packed
# (package-tree.cmake).
set(CPACK_PACKAGE_NAME zorezoru)
set(CPACK_PACKAGE_VENDOR zorezoru)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(ZOREZORU_LONG_DESCRIPTION "zorezoru reads a text file on standard input, leaves out the first two
bytes of every line and writes the rest to standard output with CR LF line
ends. Its streams follow the text-mode rules of the Windows console: CR LF
reads as LF, and a byte 0x1A ends input from a file or a pipe.")

if(WIN32)
  # The package names' platform, and the installer's.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_SYSTEM_NAME win64)
    set(CPACK_ZOREZORU_MSI_PLATFORM x64)
  else()
    set(CPACK_SYSTEM_NAME win32)
    set(CPACK_ZOREZORU_MSI_PLATFORM x86)
  endif()
  set(CPACK_GENERATOR ZIP)
  include(cmake/package-msi.cmake)
else()
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR TGZ)
  if(ZOREZORU_PLATFORM_platform)
    include(cmake/package-deb.cmake)
    include(cmake/package-rpm.cmake)
  endif()
endif()

set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-time.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-tree.cmake)
set(CPACK_ZOREZORU_SOURCE_DIR ${PROJECT_SOURCE_DIR})
if(ZOREZORU_STATIC)
  set(CPACK_ZOREZORU_LINK ${ZOREZORU_PLATFORM_link})
endif()
include(CPack)

# Release packages, each with a .sha256 beside it: on Linux a tar.gz of the
# install tree, a Debian package and an RPM package, and what their source
# packages are built from (the Debian folder, the RPM spec); on Windows a
# zip and an MSI installer. Each depends on the sources alone: one time for
# everything in it (package-time.cmake), a staging tree settled before it
# is packed (package-tree.cmake).
set(CPACK_PACKAGE_NAME zorezoru)
set(CPACK_PACKAGE_VENDOR zorezoru)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# (A release build's program is stripped already, byte for byte as tested.)
if(ZOREZORU_STRIPPED)
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_STRIP_FILES ON)
endif()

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
  # Authenticode signatures on the program and the MSI, for a release
  # manager who holds a code-signing certificate (package-sign.cmake).
  set(ZOREZORU_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate: PEM, or PKCS#12 (.p12, .pfx) with its key")
  set(ZOREZORU_SIGN_KEY "" CACHE FILEPATH "The certificate's private key (PEM); not for PKCS#12")
  set(ZOREZORU_SIGN_TIMESTAMP_URL "" CACHE STRING "An RFC 3161 timestamp server, if any")
  if(ZOREZORU_SIGN_CERT)
    find_program(ZOREZORU_OSSLSIGNCODE osslsigncode REQUIRED)
    if(ZOREZORU_SIGN_CERT MATCHES "\\.(p12|pfx)$")
      set(CPACK_ZOREZORU_SIGN_PKCS12 ON)
    elseif(NOT ZOREZORU_SIGN_KEY)
      message(FATAL_ERROR "ZOREZORU_SIGN_CERT is a PEM certificate: name its key in ZOREZORU_SIGN_KEY")
    endif()
    set(CPACK_ZOREZORU_OSSLSIGNCODE ${ZOREZORU_OSSLSIGNCODE})
    set(CPACK_ZOREZORU_SIGN_CERT ${ZOREZORU_SIGN_CERT})
    set(CPACK_ZOREZORU_SIGN_KEY ${ZOREZORU_SIGN_KEY})
    set(CPACK_ZOREZORU_SIGN_TIMESTAMP_URL ${ZOREZORU_SIGN_TIMESTAMP_URL})
  endif()
else()
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR TGZ)
  if(ZOREZORU_PLATFORM_platform)
    include(cmake/package-deb.cmake)
    include(cmake/package-rpm.cmake)
    # What tools/release needs to know of this build: its container
    # image's platform and labels, its packages' names.
    file(WRITE ${PROJECT_BINARY_DIR}/image.env
         "platform=linux/${ZOREZORU_PLATFORM_image}\ndeb=${ZOREZORU_PLATFORM_deb}\n"
         "version=${PROJECT_VERSION}\npackage_release=${ZOREZORU_PACKAGE_RELEASE}\n"
         "url=${ZOREZORU_URL}\nlicense=${ZOREZORU_LICENSE}\n"
         "description=${PROJECT_DESCRIPTION}\n")
  endif()
endif()

set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-time.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-tree.cmake)
set(CPACK_ZOREZORU_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)

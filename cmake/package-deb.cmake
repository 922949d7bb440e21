# The Debian package, named by Debian's name for the processor, and the
# Debian folder of the source package (tools/release puts it beside the
# source archive): what dpkg-buildpackage builds the same package from.
list(APPEND CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZOREZORU_PLATFORM_deb})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZOREZORU_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZOREZORU_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZOREZORU_URL})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${ZOREZORU_LONG_DESCRIPTION}")
set(CPACK_DEBIAN_ARCHIVE_TYPE gnutar)
# A dynamically linked program needs its libraries declared. The package's
# lintian overrides (both builds of the package take them from here): the
# ones of any build, and for a static program the one that says why it is
# linked as it is.
set(CPACK_ZOREZORU_LINTIAN_OVERRIDES ${PROJECT_BINARY_DIR}/lintian-overrides)
file(READ packaging/debian/lintian-overrides overrides)
if(NOT ZOREZORU_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  file(READ packaging/debian/lintian-overrides.${ZOREZORU_PLATFORM_link} linked)
  string(APPEND overrides "${linked}")
endif()
file(CONFIGURE OUTPUT ${CPACK_ZOREZORU_LINTIAN_OVERRIDES} CONTENT "${overrides}")

# The Debian folder: control with the description above and the platforms
# released for, the changelog the package installs, its copyright, and
# the rules that build it as the release does.
set(debian ${PROJECT_BINARY_DIR}/debian)
zorezoru_linux_platforms_column(deb architectures)
list(JOIN architectures " " ZOREZORU_DEBIAN_ARCHITECTURES)
string(REPLACE "\n" "\n " ZOREZORU_DEBIAN_DESCRIPTION "${ZOREZORU_LONG_DESCRIPTION}")
string(REPLACE "\n \n" "\n .\n" ZOREZORU_DEBIAN_DESCRIPTION "${ZOREZORU_DEBIAN_DESCRIPTION}")
configure_file(packaging/debian/control.in ${debian}/control @ONLY)
configure_file(${PROJECT_BINARY_DIR}/changelog ${debian}/changelog COPYONLY)
foreach(file IN ITEMS copyright rules source/format source/lintian-overrides)
  configure_file(packaging/debian/${file} ${debian}/${file} COPYONLY)
endforeach()

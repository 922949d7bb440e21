# The RPM package, zorezoru-VERSION-RELEASE.ARCH.rpm, built by rpmbuild from
# the same staging tree, and the RPM spec file of the source package (tools/release
# makes it beside the source archive), which rpmbuild builds the same
# package from. The licence goes where RPM systems keep licences, the
# changelog into the header; rpmbuild is told to leave the tree as it is
# (the program is stripped already: by the build, or by CPack with the
# target's own strip) and to take nothing from the build host but the
# sources.
list(APPEND CPACK_GENERATOR RPM)
set(ZOREZORU_RPM_GROUP "Applications/Text")
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${ZOREZORU_PLATFORM_rpm})
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE ${ZOREZORU_PACKAGE_RELEASE})
set(CPACK_RPM_PACKAGE_LICENSE ${ZOREZORU_LICENSE})
set(CPACK_RPM_PACKAGE_GROUP ${ZOREZORU_RPM_GROUP})
set(CPACK_RPM_PACKAGE_URL ${ZOREZORU_URL})
set(CPACK_RPM_PACKAGE_SUMMARY "${ZOREZORU_CAPITALISED_SUMMARY}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${ZOREZORU_LONG_DESCRIPTION}")
# A static program needs nothing; a dynamic one declares its libraries.
if(ZOREZORU_STATIC)
  set(CPACK_RPM_PACKAGE_AUTOREQPROV OFF)
endif()
configure_file(packaging/rpm/changelog.in ${PROJECT_BINARY_DIR}/rpm-changelog @ONLY)
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/zorezoru/LICENSE")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/licenses)
file(READ packaging/rpm/macros CPACK_RPM_SPEC_MORE_DEFINE)
set(CPACK_PACKAGE_RELOCATABLE OFF)

# The source RPM's spec: the same macros, header and changelog, and the
# platforms released for.
set(ZOREZORU_RPM_MACROS "${CPACK_RPM_SPEC_MORE_DEFINE}")
file(READ ${PROJECT_BINARY_DIR}/rpm-changelog ZOREZORU_RPM_CHANGELOG)
zorezoru_linux_platforms_column(rpm architectures)
list(JOIN architectures " " ZOREZORU_RPM_ARCHITECTURES)
configure_file(packaging/rpm/zorezoru.spec.in ${PROJECT_BINARY_DIR}/zorezoru.spec @ONLY)

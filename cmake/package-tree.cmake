# Run by CPack on each staging tree, after the install and before the tree
# is packed: adds what only the Debian or the RPM package carries, signs
# the Windows program where a certificate is given, and gives every file
# and folder the same modes and one time, so that a package depends on the
# sources alone, not on the clock or the umask. The time is set by
# package-time.cmake.
set(tree ${CPACK_TEMPORARY_INSTALL_DIRECTORY})

# The Debian package names its changelog as Debian names a packaging
# revision's, and carries the build's lintian overrides (package-deb.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(docs ${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME})
  file(RENAME ${docs}/changelog.gz ${docs}/changelog.Debian.gz)
  set(overrides ${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides)
  file(MAKE_DIRECTORY ${overrides})
  file(COPY_FILE ${CPACK_ZOREZORU_LINTIAN_OVERRIDES} ${overrides}/${CPACK_PACKAGE_NAME})
  file(CHMOD ${overrides}/${CPACK_PACKAGE_NAME} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# An RPM system keeps the licence apart, marked as one, and the changelog in
# the package header: the Debian copyright and changelog files stay out.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(usr ${tree}${CPACK_PACKAGING_INSTALL_PREFIX})
  file(REMOVE_RECURSE ${usr}/share/doc)
  file(MAKE_DIRECTORY ${usr}/share/licenses/${CPACK_PACKAGE_NAME})
  file(COPY_FILE ${CPACK_ZOREZORU_SOURCE_DIR}/LICENSE ${usr}/share/licenses/${CPACK_PACKAGE_NAME}/LICENSE)
  file(CHMOD ${usr}/share/licenses/${CPACK_PACKAGE_NAME}/LICENSE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The Windows program, stripped, is signed here, before it is zipped or put
# in the MSI, when the build names a certificate.
if(CPACK_ZOREZORU_SIGN_CERT)
  include(${CPACK_ZOREZORU_SOURCE_DIR}/cmake/package-sign.cmake)
  file(GLOB_RECURSE programs ${tree}/*.exe)
  foreach(program IN LISTS programs)
    zorezoru_sign(${program})
  endforeach()
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${entry})
    file(CHMOD ${entry} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${tree} ${entries} COMMAND_ERROR_IS_FATAL ANY)

# Run by CPack on each staging tree, after the install and before the tree
# is packed: adds what only the Debian package carries, and gives every file
# and folder the same modes and one time, so that a package depends on the
# sources alone, not on the clock or the umask. The time is set by
# package-time.cmake.
set(tree ${CPACK_TEMPORARY_INSTALL_DIRECTORY})

# The lintian override says why the program is linked statically.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_ZOREZORU_STATIC)
  set(overrides ${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides)
  file(MAKE_DIRECTORY ${overrides})
  file(COPY_FILE ${CPACK_ZOREZORU_SOURCE_DIR}/packaging/debian/lintian-overrides
       ${overrides}/${CPACK_PACKAGE_NAME})
  file(CHMOD ${overrides}/${CPACK_PACKAGE_NAME} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${entry})
    file(CHMOD ${entry} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${tree} ${entries} COMMAND_ERROR_IS_FATAL ANY)

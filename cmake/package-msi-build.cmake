# Run by CPack's External generator once the install tree is staged: builds
# the MSI from it and hands it back to CPack, which puts it beside the
# other packages with its checksum.
file(GLOB_RECURSE programs ${CPACK_TEMPORARY_DIRECTORY}/zorezoru.exe)
list(LENGTH programs found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "package-msi-build: no single zorezoru.exe in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
get_filename_component(tree ${programs} DIRECTORY)
set(msi ${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(
  COMMAND /usr/bin/python3 ${CPACK_ZOREZORU_SOURCE_DIR}/packaging/windows/make-msi.py
          ${CPACK_ZOREZORU_SOURCE_DIR} ${tree} ${CPACK_PACKAGE_VERSION} ${CPACK_ZOREZORU_MSI_PLATFORM} ${msi}
  COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})

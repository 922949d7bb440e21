# Run by CPack after it has made the zip, while the staged tree is still
# there: builds the MSI from that tree into the folder the packages go to,
# signs it where a certificate is given, and writes a checksum file in
# CPack's own form.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
file(GLOB_RECURSE programs ${CPACK_TEMPORARY_DIRECTORY}/zorezoru.exe)
list(LENGTH programs found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "package-msi-build: no single zorezoru.exe in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
get_filename_component(tree ${programs} DIRECTORY)
set(name ${CPACK_PACKAGE_FILE_NAME}.msi)
set(msi ${CPACK_PACKAGE_DIRECTORY}/${name})
execute_process(
  COMMAND /usr/bin/python3 ${CPACK_ZOREZORU_SOURCE_DIR}/packaging/windows/make-msi.py
          ${CPACK_ZOREZORU_SOURCE_DIR} ${tree} ${CPACK_PACKAGE_VERSION} ${CPACK_ZOREZORU_MSI_PLATFORM} ${msi}
  COMMAND_ERROR_IS_FATAL ANY)
include(${CPACK_ZOREZORU_SOURCE_DIR}/cmake/package-sign.cmake)
zorezoru_sign(${msi})
file(SHA256 ${msi} digest)
file(WRITE ${msi}.sha256 "${digest}  ${name}\n")
message(STATUS "package: ${msi} generated.")

# What installing puts where. The version everywhere is the project's: the
# usage text, the manual page and the package names.
include(GNUInstallDirs)
configure_file(doc/zorezoru.1.in ${PROJECT_BINARY_DIR}/zorezoru.1 @ONLY)

if(WIN32)
  # One folder: the program, its manual as plain text, the licence.
  find_program(ZOREZORU_MANDOC mandoc REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/zorezoru.txt
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/doc/plain-manual.py ${ZOREZORU_MANDOC}
            ${PROJECT_BINARY_DIR}/zorezoru.1 ${PROJECT_BINARY_DIR}/zorezoru.txt
    DEPENDS ${PROJECT_BINARY_DIR}/zorezoru.1 ${PROJECT_SOURCE_DIR}/doc/plain-manual.py)
  add_custom_target(manual ALL DEPENDS ${PROJECT_BINARY_DIR}/zorezoru.txt)
  install(TARGETS zorezoru RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/zorezoru.txt LICENSE DESTINATION .)
  return()
endif()

# The manual page and the changelog go in compressed, without a name or a
# time in the gzip header.
configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
foreach(file IN ITEMS zorezoru.1 changelog)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
    COMMAND gzip -9nc ${file} > ${file}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/${file}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
endforeach()
add_custom_target(compressed_docs ALL
                  DEPENDS ${PROJECT_BINARY_DIR}/zorezoru.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
install(TARGETS zorezoru RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/zorezoru.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Many files across a cluster: the Slurm job array script.
install(PROGRAMS packaging/slurm/zorezoru-array.sbatch DESTINATION ${CMAKE_INSTALL_DATADIR}/zorezoru)

# The Windows program's version resource and application manifest, built
# by the target's windres from packaging/windows/.
enable_language(RC)

function(zorezoru_add_windows_resources target)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(ZOREZORU_MANIFEST_ARCH amd64)
  else()
    set(ZOREZORU_MANIFEST_ARCH x86)
  endif()
  set(ZOREZORU_MANIFEST ${PROJECT_BINARY_DIR}/zorezoru.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/zorezoru.manifest.in ${ZOREZORU_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/zorezoru.rc.in
                 ${PROJECT_BINARY_DIR}/zorezoru.rc @ONLY)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/zorezoru.rc)
  set_source_files_properties(${PROJECT_BINARY_DIR}/zorezoru.rc PROPERTIES
                              OBJECT_DEPENDS ${ZOREZORU_MANIFEST})
endfunction()

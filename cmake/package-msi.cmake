# The Windows installer, zorezoru-VERSION-win32.msi or -win64.msi, made by
# CPack's External generator: CPack stages the install tree, then
# package-msi-build.cmake runs packaging/windows/make-msi.py on it (wixl
# and msibuild, from Debian's msitools).
list(APPEND CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/package-msi-build.cmake)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CPACK_ZOREZORU_MSI_PLATFORM x64)
else()
  set(CPACK_ZOREZORU_MSI_PLATFORM x86)
endif()
find_program(ZOREZORU_WIXL wixl)
find_program(ZOREZORU_MSIBUILD msibuild)
if(NOT ZOREZORU_WIXL OR NOT ZOREZORU_MSIBUILD)
  message(WARNING "no wixl or msibuild (Debian's wixl and msitools): cpack makes no MSI")
  list(REMOVE_ITEM CPACK_GENERATOR External)
endif()

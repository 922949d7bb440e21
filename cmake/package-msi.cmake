# The Windows installer, zorezoru-VERSION-win32.msi or -win64.msi, made in
# the same cpack run as the zip and from the same staged tree:
# package-msi-build.cmake runs packaging/windows/make-msi.py on it (wixl
# and msibuild, from Debian's msitools) once the zip is made. (CPack's
# External generator would leave a description of the build folder beside
# it, a file that differs from one folder to the next.)
find_program(ZOREZORU_WIXL wixl)
find_program(ZOREZORU_MSIBUILD msibuild)
if(ZOREZORU_WIXL AND ZOREZORU_MSIBUILD)
  list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-msi-build.cmake)
else()
  message(WARNING "no wixl or msibuild (Debian's wixl and msitools): cpack makes no MSI")
endif()

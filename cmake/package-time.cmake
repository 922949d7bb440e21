# Read by CPack before it makes any package: the one time that every
# package member, archive header and Debian ar member carries, so that a
# package depends on the sources alone and not on the clock.
# SOURCE_DATE_EPOCH where the caller sets one (dpkg-buildpackage does),
# else the time of the last commit of the sources; else, out of the source
# archive, which gives every file that commit's time, the time of
# CMakeLists.txt. CPack's archive writer reads it from the environment.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C ${CPACK_ZOREZORU_SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH ${CPACK_ZOREZORU_SOURCE_DIR} source)
  if(top STREQUAL source)
    execute_process(COMMAND git -C ${CPACK_ZOREZORU_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  else()
    file(TIMESTAMP ${CPACK_ZOREZORU_SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no time for the package members: set SOURCE_DATE_EPOCH")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

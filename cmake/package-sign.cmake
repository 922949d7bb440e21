# Included by the CPack scripts of a Windows build: zorezoru_sign(FILE)
# gives FILE an Authenticode signature (SHA-256) in place, with
# osslsigncode, when the build was configured with ZOREZORU_SIGN_CERT;
# without it, it does nothing. The signing time is SOURCE_DATE_EPOCH
# (package-time.cmake has set it by now), so that two builds signed with
# one key give the same bytes; a timestamp server's countersignature, where
# one is named, differs from one signing to the next.
#
# The key's password, if it has one, comes from the environment
# (ZOREZORU_SIGN_PASSWORD) and reaches osslsigncode through a pipe: it is on
# no command line, none that CMake logs and none that `ps` shows.
function(zorezoru_sign file)
  if(NOT CPACK_ZOREZORU_SIGN_CERT)
    return()
  endif()
  set(signer ${CPACK_ZOREZORU_OSSLSIGNCODE} sign -h sha256 -n ${CPACK_PACKAGE_NAME}
      -time $ENV{SOURCE_DATE_EPOCH})
  if(CPACK_ZOREZORU_SIGN_PKCS12)
    list(APPEND signer -pkcs12 ${CPACK_ZOREZORU_SIGN_CERT})
  else()
    list(APPEND signer -certs ${CPACK_ZOREZORU_SIGN_CERT} -key ${CPACK_ZOREZORU_SIGN_KEY})
  endif()
  if(CPACK_ZOREZORU_SIGN_TIMESTAMP_URL)
    list(APPEND signer -ts ${CPACK_ZOREZORU_SIGN_TIMESTAMP_URL})
  endif()
  set(password_pipe)
  if(DEFINED ENV{ZOREZORU_SIGN_PASSWORD})
    set(password_pipe sh -c "printf %s \"$ZOREZORU_SIGN_PASSWORD\"" COMMAND)
    list(APPEND signer -readpass /dev/stdin)
  endif()
  file(REMOVE ${file}.signed)
  execute_process(COMMAND ${password_pipe} ${signer} -in ${file} -out ${file}.signed
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE ${file}.signed)
    message(FATAL_ERROR "cannot sign ${file}:\n${output}")
  endif()
  file(RENAME ${file}.signed ${file})
  message(STATUS "signed: ${file}")
endfunction()

# Writes the certificates given as INPUTS (PEM or DER files) into OUTPUT, a header of byte arrays
# named PREFIX0, PREFIX1, ... and a macro MACRO listing them as {bytes, size} entries. By default
# each array is the certificate's public key (DER SubjectPublicKeyInfo), for the program's test of
# an update's publisher; with WHOLE=ON it is the whole certificate (DER), for the authorities the
# program accepts for its server. SETTING names the build setting in messages.
#   cmake -DOPENSSL=... -DINPUTS="a.pem;b.der" -DOUTPUT=planned_publishers.h \
#         -DSETTING=VOX_UPDATE_PUBLISHERS -DPREFIX=PlannedPublisher -DMACRO=VOX_PLANNED_PUBLISHERS \
#         -P embed_certificates.cmake
set(text "// Generated from the build setting ${SETTING}; do not edit.\n#pragma once\n\n")
set(entries "")
set(index 0)
foreach(input IN LISTS INPUTS)
  set(der ${OUTPUT}.${index}.der)
  set(key ${der}.pem)
  if(WHOLE)
    set(extract -outform DER -out ${der})
  else()
    set(extract -noout -pubkey -out ${key})
  endif()
  execute_process(COMMAND ${OPENSSL} x509 -in ${input} ${extract}
                  RESULT_VARIABLE pem ERROR_QUIET)
  if(NOT pem EQUAL 0)
    execute_process(COMMAND ${OPENSSL} x509 -inform DER -in ${input} ${extract}
                    RESULT_VARIABLE binary ERROR_QUIET)
    if(NOT binary EQUAL 0)
      message(FATAL_ERROR "${SETTING}: ${input} is no certificate (PEM or DER)")
    endif()
  endif()
  if(NOT WHOLE)
    execute_process(COMMAND ${OPENSSL} pkey -pubin -in ${key} -outform DER -out ${der}
                    RESULT_VARIABLE converted)
    file(REMOVE ${key})
    if(NOT converted EQUAL 0)
      message(FATAL_ERROR "${SETTING}: no public key in ${input}")
    endif()
  endif()
  file(READ ${der} hex HEX)
  file(REMOVE ${der})
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND text "// ${input}\ninline constexpr unsigned char ${PREFIX}${index}[] = {${bytes}};\n")
  string(APPEND entries "{${PREFIX}${index}, sizeof ${PREFIX}${index}}, ")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "\n// The entries of the table, each {bytes, size}.\n")
string(APPEND text "#define ${MACRO} ${entries}\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)

# Writes the public keys of the certificates given as INPUTS (PEM or DER files) into OUTPUT, a
# header of byte arrays (DER SubjectPublicKeyInfo), for the program's test of an update's
# publisher.
#   cmake -DOPENSSL=... -DINPUTS="a.pem;b.der" -DOUTPUT=planned_publishers.h -P embed_certificates.cmake
set(text "// Generated from the build setting VOX_UPDATE_PUBLISHERS; do not edit.\n#pragma once\n\n")
set(entries "")
set(index 0)
foreach(input IN LISTS INPUTS)
  set(der ${OUTPUT}.${index}.der)
  set(key ${der}.pem)
  execute_process(COMMAND ${OPENSSL} x509 -in ${input} -noout -pubkey -out ${key}
                  RESULT_VARIABLE pem ERROR_QUIET)
  if(NOT pem EQUAL 0)
    execute_process(COMMAND ${OPENSSL} x509 -inform DER -in ${input} -noout -pubkey -out ${key}
                    RESULT_VARIABLE binary ERROR_QUIET)
    if(NOT binary EQUAL 0)
      message(FATAL_ERROR "VOX_UPDATE_PUBLISHERS: ${input} is no certificate (PEM or DER)")
    endif()
  endif()
  execute_process(COMMAND ${OPENSSL} pkey -pubin -in ${key} -outform DER -out ${der}
                  RESULT_VARIABLE converted)
  file(REMOVE ${key})
  if(NOT converted EQUAL 0)
    message(FATAL_ERROR "VOX_UPDATE_PUBLISHERS: no public key in ${input}")
  endif()
  file(READ ${der} hex HEX)
  file(REMOVE ${der})
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(APPEND text "// ${input}\ninline constexpr unsigned char PlannedPublisher${index}[] = {${bytes}};\n")
  string(APPEND entries "{PlannedPublisher${index}, sizeof PlannedPublisher${index}}, ")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "\n// The entries of the table of planned publishers' keys, each {bytes, size}.\n")
string(APPEND text "#define VOX_PLANNED_PUBLISHERS ${entries}\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)

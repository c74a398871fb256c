# Authenticode signing of the Windows programs. The organisation's certificate and key are build
# settings; without them the build makes a test certificate authority and publisher of its own
# in the build tree, so that every build and every test run is signed. Test builds also get a
# second publisher of the same authority, whose signature the program must refuse.
#
# Private keys are made in the build tree only and never belong in the repository.
if(NOT WIN32)
  return()
endif()

set(VOX_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate chain (PEM), publisher first")
set(VOX_SIGN_KEY "" CACHE FILEPATH "Private key (PEM) of the code-signing certificate")
find_program(VOX_OSSLSIGNCODE osslsigncode REQUIRED)
find_program(VOX_OPENSSL openssl REQUIRED)
find_program(VOX_PERL perl REQUIRED)

set(VOX_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)
file(MAKE_DIRECTORY ${VOX_SIGNING_DIR})

# Makes a test authority (ca.crt, ca.key) and a publisher certificate name.crt / name.key issued
# by it, with the code-signing purpose (and name.der, its DER form).
function(vox_test_publisher name subject)
  set(dir ${VOX_SIGNING_DIR})
  add_custom_command(
    OUTPUT ${dir}/${name}.crt ${dir}/${name}.key ${dir}/${name}.der
    COMMAND ${VOX_OPENSSL} req -new -newkey rsa:2048 -nodes -keyout ${name}.key -subj "${subject}"
            -out ${name}.csr
    COMMAND ${VOX_OPENSSL} x509 -req -in ${name}.csr -CA ca.crt -CAkey ca.key -CAcreateserial
            -days 3650 -sha256 -extfile ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/code_signing.ext
            -out ${name}.crt
    COMMAND ${VOX_OPENSSL} x509 -in ${name}.crt -outform DER -out ${name}.der
    DEPENDS ${dir}/ca.crt ${dir}/ca.key ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/code_signing.ext
    WORKING_DIRECTORY ${dir}
    COMMENT "Making the test certificate ${name}"
    VERBATIM)
endfunction()

add_custom_command(
  OUTPUT ${VOX_SIGNING_DIR}/ca.crt ${VOX_SIGNING_DIR}/ca.key ${VOX_SIGNING_DIR}/ca.der
  COMMAND ${VOX_OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout ca.key -days 3650 -sha256
          -subj "/O=Narvel Test/CN=Narvel Test Root Authority"
          -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
          -out ca.crt
  COMMAND ${VOX_OPENSSL} x509 -in ca.crt -outform DER -out ca.der
  WORKING_DIRECTORY ${VOX_SIGNING_DIR}
  COMMENT "Making the test certificate authority"
  VERBATIM)
vox_test_publisher(publisher "/O=Narvel Test/CN=Narvel Test Publisher")
vox_test_publisher(foreign "/O=Someone Else/CN=Foreign Test Publisher")

# The signing arguments of the organisation's certificate, or of the test publisher. The
# signature's link is the organisation's web server of the deployment settings.
set(VOX_SIGN_COMMAND ${VOX_OSSLSIGNCODE} sign -h sha256 -n Voxtally -i http://${VOX_SERVER_WEB_HOST}/)
# What voxserver publish-version is told to require of a release: this build's publisher
# (the first certificate of its chain) and, for the test publisher, the test authority.
if(VOX_SIGN_CERT AND VOX_SIGN_KEY)
  set(VOX_SIGN_WITH -certs ${VOX_SIGN_CERT} -key ${VOX_SIGN_KEY})
  set(VOX_RELEASE_PUBLISHER ${VOX_SIGN_CERT})
  set(VOX_RELEASE_AUTHORITY "")
  add_custom_target(vox_signing_keys)
else()
  set(VOX_SIGN_WITH -certs ${VOX_SIGNING_DIR}/publisher.crt -key ${VOX_SIGNING_DIR}/publisher.key
                    -ac ${VOX_SIGNING_DIR}/ca.crt)
  set(VOX_RELEASE_PUBLISHER ${VOX_SIGNING_DIR}/publisher.crt)
  set(VOX_RELEASE_AUTHORITY ${VOX_SIGNING_DIR}/ca.crt)
  add_custom_target(vox_signing_keys DEPENDS ${VOX_SIGNING_DIR}/publisher.crt
                                             ${VOX_SIGNING_DIR}/publisher.key)
endif()
# Signing as the foreign publisher (tests only).
set(VOX_SIGN_AS_FOREIGN -certs ${VOX_SIGNING_DIR}/foreign.crt -key ${VOX_SIGNING_DIR}/foreign.key
                        -ac ${VOX_SIGNING_DIR}/ca.crt)
add_custom_target(vox_test_certificates
  DEPENDS ${VOX_SIGNING_DIR}/ca.der ${VOX_SIGNING_DIR}/foreign.crt ${VOX_SIGNING_DIR}/foreign.key
          ${VOX_SIGNING_DIR}/publisher.crt ${VOX_SIGNING_DIR}/publisher.key)

# Signs the target's file in place after every link; the unsigned file is kept beside the
# signing material as <name>-unsigned.exe.
function(vox_sign_after_link target)
  add_dependencies(${target} vox_signing_keys)
  set(unsigned ${VOX_SIGNING_DIR}/${target}-unsigned.exe)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${unsigned}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${unsigned}
    COMMAND ${CMAKE_COMMAND} -E remove $<TARGET_FILE:${target}>
    COMMAND ${VOX_SIGN_COMMAND} ${VOX_SIGN_WITH} -in ${unsigned} -out $<TARGET_FILE:${target}>
    COMMENT "Signing ${target}"
    VERBATIM)
endfunction()

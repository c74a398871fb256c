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

# Makes a test authority name.crt / name.key (and name.der), self-signed.
function(vox_test_authority name subject)
  add_custom_command(
    OUTPUT ${VOX_SIGNING_DIR}/${name}.crt ${VOX_SIGNING_DIR}/${name}.key
           ${VOX_SIGNING_DIR}/${name}.der
    COMMAND ${VOX_OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout ${name}.key -days 3650
            -sha256 -subj "${subject}" -addext "basicConstraints=critical,CA:TRUE"
            -addext "keyUsage=critical,keyCertSign,cRLSign" -out ${name}.crt
    COMMAND ${VOX_OPENSSL} x509 -in ${name}.crt -outform DER -out ${name}.der
    WORKING_DIRECTORY ${VOX_SIGNING_DIR}
    COMMENT "Making the test certificate authority ${name}"
    VERBATIM)
endfunction()

# Makes a publisher certificate name.crt / name.key issued by the test authority (ca, or the one
# named third), with the code-signing purpose (and name.der, its DER form).
function(vox_test_publisher name subject)
  set(dir ${VOX_SIGNING_DIR})
  set(authority ca)
  if(ARGC GREATER 2)
    set(authority ${ARGV2})
  endif()
  add_custom_command(
    OUTPUT ${dir}/${name}.crt ${dir}/${name}.key ${dir}/${name}.der
    COMMAND ${VOX_OPENSSL} req -new -newkey rsa:2048 -nodes -keyout ${name}.key -subj "${subject}"
            -out ${name}.csr
    COMMAND ${VOX_OPENSSL} x509 -req -in ${name}.csr -CA ${authority}.crt -CAkey ${authority}.key
            -CAserial ${name}.srl -CAcreateserial -days 3650 -sha256
            -extfile ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/code_signing.ext -out ${name}.crt
    COMMAND ${VOX_OPENSSL} x509 -in ${name}.crt -outform DER -out ${name}.der
    DEPENDS ${dir}/${authority}.crt ${dir}/${authority}.key
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/code_signing.ext
    WORKING_DIRECTORY ${dir}
    COMMENT "Making the test certificate ${name}"
    VERBATIM)
endfunction()

set(VOX_TEST_PUBLISHER_SUBJECT "/O=Narvel Test/CN=Narvel Test Publisher")
vox_test_authority(ca "/O=Narvel Test/CN=Narvel Test Root Authority")
vox_test_publisher(publisher "${VOX_TEST_PUBLISHER_SUBJECT}")
vox_test_publisher(foreign "/O=Someone Else/CN=Foreign Test Publisher")
# For the tests of the publisher's identity: the publisher renewed (a new key, same subject, same
# authority); the same subject from another authority, and from one that bears our authority's
# name with a key of its own; the same subject self-signed; and a successor publisher of another
# authority, which test builds accept as a planned publisher.
vox_test_publisher(renewed "${VOX_TEST_PUBLISHER_SUBJECT}")
vox_test_authority(otherca "/O=Other Test/CN=Other Test Root Authority")
vox_test_publisher(otherca-publisher "${VOX_TEST_PUBLISHER_SUBJECT}" otherca)
vox_test_authority(twinca "/O=Narvel Test/CN=Narvel Test Root Authority")
vox_test_publisher(twinca-publisher "${VOX_TEST_PUBLISHER_SUBJECT}" twinca)
add_custom_command(
  OUTPUT ${VOX_SIGNING_DIR}/selfsigned.crt ${VOX_SIGNING_DIR}/selfsigned.key
         ${VOX_SIGNING_DIR}/selfsigned.der
  COMMAND ${VOX_OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout selfsigned.key -days 3650
          -sha256 -subj "${VOX_TEST_PUBLISHER_SUBJECT}"
          -addext "basicConstraints=critical,CA:FALSE" -addext "keyUsage=critical,digitalSignature"
          -addext "extendedKeyUsage=codeSigning" -out selfsigned.crt
  COMMAND ${VOX_OPENSSL} x509 -in selfsigned.crt -outform DER -out selfsigned.der
  WORKING_DIRECTORY ${VOX_SIGNING_DIR}
  COMMENT "Making the self-signed test certificate"
  VERBATIM)
vox_test_authority(successorca "/O=Narvel Successor Test/CN=Narvel Successor Test Authority")
vox_test_publisher(successor "/O=Narvel/CN=Narvel Successor Test Publisher" successorca)

# The tests' time-stamp authority (scripts/with-timestamp-authority), issued by the test
# authority for time-stamping; an authority of time nobody trusts; and a certificate of our
# publisher that expired in 2021. Made as of a past day (faketime), so that stamps of 2020 fall
# within the authority's validity and the expired certificate was valid then.
find_program(VOX_FAKETIME faketime REQUIRED)
find_program(VOX_PYTHON python3 REQUIRED)
set(VOX_TSA_DIR ${VOX_SIGNING_DIR}/tsa)
file(MAKE_DIRECTORY ${VOX_TSA_DIR})
file(WRITE ${VOX_TSA_DIR}/tsa.cnf.in [=[
[ tsa ]
default_tsa = stamper
[ stamper ]
serial = ./serial
signer_cert = ./tsa.crt
certs = ./tsa.crt
signer_key = ./tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.59999.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
]=])
configure_file(${VOX_TSA_DIR}/tsa.cnf.in ${VOX_TSA_DIR}/tsa.cnf COPYONLY)
configure_file(${VOX_TSA_DIR}/tsa.cnf.in ${VOX_TSA_DIR}/rogue/tsa.cnf COPYONLY)
# Makes DIR/tsa.crt and DIR/tsa.key issued by the authority (empty: self-signed), valid from
# 2019 for twenty years, for time-stamping alone.
function(vox_test_timestamper dir subject authority)
  if(NOT EXISTS ${dir}/serial)
    file(WRITE ${dir}/serial "01\n")
  endif()
  if(authority)
    set(issue -CA ${VOX_SIGNING_DIR}/${authority}.crt -CAkey ${VOX_SIGNING_DIR}/${authority}.key
              -CAserial ${dir}/tsa.srl -CAcreateserial)
    set(depends ${VOX_SIGNING_DIR}/${authority}.crt)
  else()
    set(issue -signkey ${dir}/tsa.key)
    set(depends)
  endif()
  add_custom_command(
    OUTPUT ${dir}/tsa.crt ${dir}/tsa.key
    COMMAND ${VOX_OPENSSL} req -new -newkey rsa:2048 -nodes -keyout tsa.key -subj "${subject}"
            -out tsa.csr
    COMMAND ${VOX_FAKETIME} "2019-01-01 00:00:00" ${VOX_OPENSSL} x509 -req -in tsa.csr ${issue}
            -days 7300 -sha256 -extfile ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/time_stamping.ext
            -out tsa.crt
    DEPENDS ${depends} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/time_stamping.ext
    WORKING_DIRECTORY ${dir}
    COMMENT "Making the test time-stamp authority ${subject}"
    VERBATIM)
endfunction()
vox_test_timestamper(${VOX_TSA_DIR} "/O=Narvel Test/CN=Narvel Test Time Stamps" ca)
vox_test_timestamper(${VOX_TSA_DIR}/rogue "/O=Someone Else/CN=Rogue Time Stamps" "")
add_custom_command(
  OUTPUT ${VOX_SIGNING_DIR}/expired.crt ${VOX_SIGNING_DIR}/expired.key
  COMMAND ${VOX_OPENSSL} req -new -newkey rsa:2048 -nodes -keyout expired.key
          -subj "${VOX_TEST_PUBLISHER_SUBJECT}" -out expired.csr
  COMMAND ${VOX_FAKETIME} "2020-01-01 00:00:00" ${VOX_OPENSSL} x509 -req -in expired.csr -CA ca.crt
          -CAkey ca.key -CAserial expired.srl -CAcreateserial -days 366 -sha256
          -extfile ${CMAKE_CURRENT_LIST_DIR}/code_signing.ext -out expired.crt
  DEPENDS ${VOX_SIGNING_DIR}/ca.crt ${CMAKE_CURRENT_LIST_DIR}/code_signing.ext
  WORKING_DIRECTORY ${VOX_SIGNING_DIR}
  COMMENT "Making the publisher's certificate that expired in 2021"
  VERBATIM)
# Runs the command with the tests' time-stamp authority (DIR/tsa.cnf) up for its length; an
# argument @TSA@ becomes its address. A second argument dates the stamps.
set(VOX_WITH_TEST_TSA ${VOX_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/with-timestamp-authority)

# The signing arguments of the organisation's certificate, or of the test publisher. The
# signature's link is the organisation's web server of the deployment settings.
set(VOX_SIGN_COMMAND ${VOX_OSSLSIGNCODE} sign -h sha256 -n Voxtally -i ${VOX_SERVER_SITE}/)
# A release is signed with an RFC 3161 time-stamp, so that its signature outlives the
# certificate: from the organisation's time-stamp authority, or, for a test build without one,
# from the tests' own on loopback for the length of the signing.
set(VOX_SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp authority (http URL) that stamps the release's signature")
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
                                             ${VOX_SIGNING_DIR}/publisher.key
                                             ${VOX_TSA_DIR}/tsa.crt ${VOX_TSA_DIR}/tsa.key)
endif()
# Signing as another test signer (tests only): vox_sign_as(variable signer authority) sets the
# signing arguments; an empty authority signs with the signer's certificate alone.
function(vox_sign_as variable signer authority)
  set(with -certs ${VOX_SIGNING_DIR}/${signer}.crt -key ${VOX_SIGNING_DIR}/${signer}.key)
  if(authority)
    list(APPEND with -ac ${VOX_SIGNING_DIR}/${authority}.crt)
  endif()
  set(${variable} ${with} PARENT_SCOPE)
endfunction()
vox_sign_as(VOX_SIGN_AS_FOREIGN foreign ca)
set(VOX_TEST_SIGNERS publisher foreign renewed otherca-publisher twinca-publisher selfsigned
                     successor)
vox_sign_as(VOX_SIGN_AS_EXPIRED expired ca)
set(VOX_TEST_AUTHORITIES ca otherca twinca successorca)
set(certificates)
foreach(name IN LISTS VOX_TEST_SIGNERS VOX_TEST_AUTHORITIES)
  list(APPEND certificates ${VOX_SIGNING_DIR}/${name}.crt ${VOX_SIGNING_DIR}/${name}.der)
endforeach()
add_custom_target(vox_test_certificates DEPENDS ${certificates} ${VOX_SIGNING_DIR}/expired.crt
                                                ${VOX_TSA_DIR}/rogue/tsa.crt)

# Publishers whose updates the program accepts besides its own publisher, for a planned change of
# authority: the keys of their certificates are built into the program. Test-signed builds
# accept the test successor publisher.
set(VOX_UPDATE_PUBLISHERS "" CACHE STRING
    "Certificates (PEM or DER files, ;-separated) of further publishers whose updates are accepted")
set(publishers ${VOX_UPDATE_PUBLISHERS})
if(NOT publishers AND NOT (VOX_SIGN_CERT AND VOX_SIGN_KEY))
  set(publishers ${VOX_SIGNING_DIR}/successor.crt)
endif()
set(VOX_PLANNED_PUBLISHERS_HEADER ${VOX_GENERATED_DIR}/planned_publishers.h)
add_custom_command(
  OUTPUT ${VOX_PLANNED_PUBLISHERS_HEADER}
  COMMAND ${CMAKE_COMMAND} -DOPENSSL=${VOX_OPENSSL} "-DINPUTS=${publishers}"
          -DOUTPUT=${VOX_PLANNED_PUBLISHERS_HEADER} -DSETTING=VOX_UPDATE_PUBLISHERS
          -DPREFIX=PlannedPublisher -DMACRO=VOX_PLANNED_PUBLISHERS
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_certificates.cmake
  DEPENDS ${publishers} ${CMAKE_CURRENT_LIST_DIR}/embed_certificates.cmake
  COMMENT "Building in the planned publishers' certificates"
  VERBATIM)

# Test trees: scripts/test-certs makes the TLS tests' authorities and certificates here when the
# tree is configured, so that one of them can be built in below.
set(VOX_TEST_CERTS_DIR "" CACHE PATH "Folder for scripts/test-certs, made when configuring (test trees)")
if(VOX_TEST_CERTS_DIR)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-certs ${VOX_TEST_CERTS_DIR}
                  RESULT_VARIABLE made OUTPUT_QUIET)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "scripts/test-certs ${VOX_TEST_CERTS_DIR} failed")
  endif()
endif()
# Authorities the program accepts for the organisation's server besides the roots the system
# trusts, for an organisation that runs its own: their certificates are built into the program.
set(VOX_SERVER_AUTHORITIES "" CACHE STRING
    "Certificates (PEM or DER files, ;-separated) of authorities whose server certificates are accepted")
set(VOX_SERVER_AUTHORITIES_HEADER ${VOX_GENERATED_DIR}/server_authorities.h)
add_custom_command(
  OUTPUT ${VOX_SERVER_AUTHORITIES_HEADER}
  COMMAND ${CMAKE_COMMAND} -DOPENSSL=${VOX_OPENSSL} "-DINPUTS=${VOX_SERVER_AUTHORITIES}"
          -DOUTPUT=${VOX_SERVER_AUTHORITIES_HEADER} -DSETTING=VOX_SERVER_AUTHORITIES
          -DPREFIX=ServerAuthority -DMACRO=VOX_SERVER_AUTHORITIES -DWHOLE=ON
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_certificates.cmake
  DEPENDS ${VOX_SERVER_AUTHORITIES} ${CMAKE_CURRENT_LIST_DIR}/embed_certificates.cmake
  COMMENT "Building in the server's authorities"
  VERBATIM)
if(VOX_SIGN_TIMESTAMP_URL)
  set(VOX_SIGN_STAMPED ${VOX_SIGN_COMMAND} ${VOX_SIGN_WITH} -ts ${VOX_SIGN_TIMESTAMP_URL})
elseif(VOX_SIGN_CERT AND VOX_SIGN_KEY)
  message(WARNING "VOX_SIGN_TIMESTAMP_URL is not set: the release's signature fails once its "
                  "certificate expires")
  set(VOX_SIGN_STAMPED ${VOX_SIGN_COMMAND} ${VOX_SIGN_WITH})
else()
  set(VOX_SIGN_STAMPED ${VOX_WITH_TEST_TSA} ${VOX_TSA_DIR} -- ${VOX_SIGN_COMMAND} ${VOX_SIGN_WITH}
                       -ts @TSA@)
endif()

# Signs the target's file in place after every link; the unsigned file is kept beside the
# signing material as <name>-unsigned.exe.
function(vox_sign_after_link target)
  add_dependencies(${target} vox_signing_keys)
  set(unsigned ${VOX_SIGNING_DIR}/${target}-unsigned.exe)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${unsigned}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${unsigned}
    COMMAND ${CMAKE_COMMAND} -E remove $<TARGET_FILE:${target}>
    COMMAND ${VOX_SIGN_STAMPED} -in ${unsigned} -out $<TARGET_FILE:${target}>
    COMMENT "Signing ${target}"
    VERBATIM)
endfunction()

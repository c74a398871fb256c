# Deployment settings: the organisation's own values, fixed when the program is built.
set(VOX_SERVER_HOST "www.narvel.org" CACHE STRING "ServerHost: host name of the organisation's web server")
option(VOX_SERVER_TLS "ServerTls: every exchange with the organisation's server over HTTPS (TLS 1.2 or newer)" ON)
set(VOX_SERVER_PORT "" CACHE STRING
    "ServerPort: TCP port of the organisation's web server (empty: 443 with TLS, 80 without)")
set(VOX_SUPPORT_ADDRESS "help@narvel.org" CACHE STRING "SupportAddress: support e-mail address")
set(VOX_DONATION_ACCOUNT "donations@narvel.org" CACHE STRING "DonationAccount: account with the payment service")
set(VOX_PAYMENT_HOST "www.paypal.com" CACHE STRING "PaymentHost: host of the payment service's checkout")
set(VOX_VOTE_BODY_MAX "262144" CACHE STRING
    "VoteBodyMax: the largest vote body in bytes the server takes and the program sends")
set(VOX_POSTAL_ADDRESS "Narvel|P.O. Box 4172|Arlington, VA 22204" CACHE STRING
    "PostalAddress: three lines separated by |")

string(REPLACE "|" "\\r\\n" VOX_POSTAL_ADDRESS_C "${VOX_POSTAL_ADDRESS}")
if(VOX_SERVER_TLS)
  set(VOX_SERVER_TLS_CXX true)
  set(VOX_SERVER_SCHEME "https")
  set(default_port 443)
else()
  set(VOX_SERVER_TLS_CXX false)
  set(VOX_SERVER_SCHEME "http")
  set(default_port 80)
endif()
set(VOX_SERVER_PORT_NUMBER "${VOX_SERVER_PORT}")
if(VOX_SERVER_PORT_NUMBER STREQUAL "")
  set(VOX_SERVER_PORT_NUMBER ${default_port})
endif()
if(VOX_SERVER_PORT_NUMBER STREQUAL "${default_port}")
  set(VOX_SERVER_WEB_HOST "${VOX_SERVER_HOST}")
else()
  set(VOX_SERVER_WEB_HOST "${VOX_SERVER_HOST}:${VOX_SERVER_PORT_NUMBER}")
endif()
# The organisation's site as web addresses begin: "https://host" (or "http://"), with ":port"
# when it is not the scheme's own.
set(VOX_SERVER_SITE "${VOX_SERVER_SCHEME}://${VOX_SERVER_WEB_HOST}")
set(VOX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deployment_settings.h.in
               ${VOX_GENERATED_DIR}/deployment_settings.h @ONLY)

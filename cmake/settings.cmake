# Deployment settings: the organisation's own values, fixed when the program is built.
set(VOX_SERVER_HOST "www.narvel.org" CACHE STRING "ServerHost: host name of the organisation's web server")
set(VOX_SERVER_PORT "80" CACHE STRING "ServerPort: TCP port of the organisation's web server")
set(VOX_SUPPORT_ADDRESS "help@narvel.org" CACHE STRING "SupportAddress: support e-mail address")
set(VOX_DONATION_ACCOUNT "donations@narvel.org" CACHE STRING "DonationAccount: account with the payment service")
set(VOX_PAYMENT_HOST "www.paypal.com" CACHE STRING "PaymentHost: host of the payment service's checkout")
set(VOX_VOTE_BODY_MAX "262144" CACHE STRING
    "VoteBodyMax: the largest vote body in bytes the server takes and the program sends")
set(VOX_POSTAL_ADDRESS "Narvel|P.O. Box 4172|Arlington, VA 22204" CACHE STRING
    "PostalAddress: three lines separated by |")

string(REPLACE "|" "\\r\\n" VOX_POSTAL_ADDRESS_C "${VOX_POSTAL_ADDRESS}")
if(VOX_SERVER_PORT STREQUAL "80")
  set(VOX_SERVER_WEB_HOST "${VOX_SERVER_HOST}")
else()
  set(VOX_SERVER_WEB_HOST "${VOX_SERVER_HOST}:${VOX_SERVER_PORT}")
endif()
set(VOX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deployment_settings.h.in
               ${VOX_GENERATED_DIR}/deployment_settings.h @ONLY)

// The test of the certificate the server presented in the TLS handshake.
#pragma once
#include <windows.h>
#include <wincrypt.h>

// True when certificate chains to a root the system trusts, or to one of the authorities built
// into the program, for the organisation's server (ServerHost), and is valid now. Frees
// certificate.
bool ServerCertificateTrusted(PCCERT_CONTEXT certificate);

// What the TLS tests share: the test authority trusted by the machine, as an administrator adds
// an organisation's authority to the Root store, and the TLS front's mode.
#pragma once
#include <string>

// The secure connection message.
inline constexpr char SecureMessage[] =
    "Secure connection error.  The server could not prove that it is the organisation's server, "
    "so nothing was sent.  Check your connection and select \"Reset Connection\" under the "
    "\"Help\" submenu and then try again.";

// Adds the test authority (scripts/test-certs' ca.der) to the machine's Root store.
void TrustTestServerAuthority();
// Sets how the TLS front serves the next connections: a certificate of scripts/test-certs
// ("server", "wrong-host", ...), "tls1" or "plain" (scripts/tls-front). False when the front
// did not confirm.
bool SetFront(const std::string& mode);

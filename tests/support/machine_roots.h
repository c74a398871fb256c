// The machine's Root store, as an administrator adds an organisation's authority to it.
#pragma once
#include <string>

// Adds the certificate (DER, or PEM) in the file at windowsPath to the LocalMachine Root store.
void TrustRootCertificate(const std::string& windowsPath);

#include "support/machine_roots.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include "support/unix_files.h"

void TrustRootCertificate(const std::string& windowsPath) {
    std::string der = ReadWholeFile(windowsPath);
    ASSERT_FALSE(der.empty()) << windowsPath;
    if (der.rfind("-----BEGIN", 0) == 0) {
        DWORD size = 0;
        ASSERT_TRUE(CryptStringToBinaryA(der.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                         nullptr, nullptr));
        std::string decoded(size, '\0');
        ASSERT_TRUE(CryptStringToBinaryA(der.c_str(), 0, CRYPT_STRING_BASE64HEADER,
                                         reinterpret_cast<BYTE*>(decoded.data()), &size, nullptr,
                                         nullptr));
        der = decoded.substr(0, size);
    }
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(CertAddEncodedCertificateToStore(
        root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertCloseStore(root, 0);
}

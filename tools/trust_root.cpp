// trust_root.exe FILE: adds the certificate in FILE (DER) to the machine's Root store, as an
// administrator trusts an organisation's own authority. The demo's Wine prefix trusts its
// server's authority this way. Exit code 0 when added.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: trust_root FILE.der\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
        fprintf(stderr, "trust_root: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> der;
    unsigned char piece[4096];
    for (size_t got; (got = fread(piece, 1, sizeof piece, file)) > 0;)
        der.insert(der.end(), piece, piece + got);
    fclose(file);
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    bool added = root && CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                                          static_cast<DWORD>(der.size()),
                                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    if (root)
        CertCloseStore(root, 0);
    if (!added)
        fprintf(stderr, "trust_root: %s is no certificate the Root store takes\n", argv[1]);
    return added ? 0 : 1;
}

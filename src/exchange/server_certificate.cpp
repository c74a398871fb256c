#include "exchange/server_certificate.h"

#include <wininet.h>

#include <cstring>

#include "deployment_settings.h"
#include "platform/system_library.h"
#include "server_authorities.h"

namespace {

struct AuthorityCertificate {
    const unsigned char* Bytes;
    size_t Size;
};
// The authorities of the build setting VOX_SERVER_AUTHORITIES (DER), then an empty entry.
constexpr AuthorityCertificate BuiltInAuthorities[] = {VOX_SERVER_AUTHORITIES{nullptr, 0}};
constexpr bool HasBuiltInAuthorities = sizeof BuiltInAuthorities > sizeof(AuthorityCertificate);

// The functions of the test, from crypt32 (loaded for the first exchange over TLS). Named as
// the system names them.
struct ChainFunctions {
    decltype(&::CertGetCertificateChain) CertGetCertificateChain;
    decltype(&::CertVerifyCertificateChainPolicy) CertVerifyCertificateChainPolicy;
    decltype(&::CertFreeCertificateChain) CertFreeCertificateChain;
    decltype(&::CertFreeCertificateContext) CertFreeCertificateContext;
    decltype(&::CertAddEncodedCertificateToStore) CertAddEncodedCertificateToStore;
};

template <typename Function> bool Find(const char* name, Function*& found) {
    found = CryptoApi().Find<Function>(name);
    return found != nullptr;
}

bool FindChainFunctions(ChainFunctions& chain) {
    return Find("CertGetCertificateChain", chain.CertGetCertificateChain) &&
           Find("CertVerifyCertificateChainPolicy", chain.CertVerifyCertificateChainPolicy) &&
           Find("CertFreeCertificateChain", chain.CertFreeCertificateChain) &&
           Find("CertFreeCertificateContext", chain.CertFreeCertificateContext) &&
           (!HasBuiltInAuthorities ||
            Find("CertAddEncodedCertificateToStore", chain.CertAddEncodedCertificateToStore));
}

// The error of the SSL policy for ServerHost; flags SECURITY_FLAG_IGNORE_UNKNOWN_CA accepts a
// root the system does not trust.
DWORD PolicyError(const ChainFunctions& functions, PCCERT_CHAIN_CONTEXT chain, DWORD flags) {
    wchar_t host[sizeof settings::ServerHost];
    for (size_t i = 0; i < sizeof host / sizeof host[0]; ++i)
        host[i] = static_cast<unsigned char>(settings::ServerHost[i]);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = flags;
    ssl.pwszServerName = host;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!functions.CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        return static_cast<DWORD>(CERT_E_CHAINING);
    return status.dwError;
}

// True when the chain ends at one of the built-in authorities.
bool EndsAtBuiltInAuthority(PCCERT_CHAIN_CONTEXT chain) {
    if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0)
        return false;
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    for (const AuthorityCertificate& authority : BuiltInAuthorities)
        if (authority.Size == root->cbCertEncoded &&
            memcmp(authority.Bytes, root->pbCertEncoded, authority.Size) == 0)
            return true;
    return false;
}

} // namespace

bool ServerCertificateTrusted(PCCERT_CONTEXT certificate) {
    ChainFunctions functions;
    if (!FindChainFunctions(functions))
        return false;
    // The built-in authorities join the certificates the server sent, so that a chain can reach
    // them.
    if constexpr (HasBuiltInAuthorities)
        for (const AuthorityCertificate& authority : BuiltInAuthorities)
            if (authority.Bytes)
                functions.CertAddEncodedCertificateToStore(
                    certificate->hCertStore, X509_ASN_ENCODING, authority.Bytes,
                    static_cast<DWORD>(authority.Size), CERT_STORE_ADD_USE_EXISTING, nullptr);
    LPSTR serverUse[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA request{};
    request.cbSize = sizeof request;
    request.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    request.RequestedUsage.Usage.cUsageIdentifier = 1;
    request.RequestedUsage.Usage.rgpszUsageIdentifier = serverUse;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    bool trusted = false;
    if (functions.CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore,
                                          &request, 0, nullptr, &chain)) {
        // The chain's own status as well as the policy's: a chain that reaches no root at all
        // must fail even where the policy overlooks it.
        DWORD chainErrors = chain->TrustStatus.dwErrorStatus;
        DWORD error = PolicyError(functions, chain, 0);
        if (HasBuiltInAuthorities && chainErrors == CERT_TRUST_IS_UNTRUSTED_ROOT &&
            EndsAtBuiltInAuthority(chain)) {
            chainErrors = CERT_TRUST_NO_ERROR;
            error = PolicyError(functions, chain, SECURITY_FLAG_IGNORE_UNKNOWN_CA);
        }
        trusted = chainErrors == CERT_TRUST_NO_ERROR && error == 0;
        functions.CertFreeCertificateChain(chain);
    }
    functions.CertFreeCertificateContext(certificate);
    return trusted;
}

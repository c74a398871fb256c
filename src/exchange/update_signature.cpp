#include "exchange/update_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "planned_publishers.h"
#include "platform/handle_owners.h"
#include "platform/system_library.h"

namespace {

// The functions of the check, from crypt32 and wintrust, which are loaded for the first update
// checked (the program needs them for nothing else). Named as the system names them.
struct CryptoFunctions {
    decltype(&::CryptQueryObject) CryptQueryObject;
    decltype(&::CryptMsgGetParam) CryptMsgGetParam;
    decltype(&::CryptMsgControl) CryptMsgControl;
    decltype(&::CryptMsgClose) CryptMsgClose;
    decltype(&::CryptVerifyCertificateSignature) CryptVerifyCertificateSignature;
    decltype(&::CryptDecodeObjectEx) CryptDecodeObjectEx;
    decltype(&::CertFindCertificateInStore) CertFindCertificateInStore;
    decltype(&::CertFreeCertificateContext) CertFreeCertificateContext;
    decltype(&::CertCloseStore) CertCloseStore;
    decltype(&::CertCompareCertificateName) CertCompareCertificateName;
    decltype(&::CertComparePublicKeyInfo) CertComparePublicKeyInfo;
    decltype(&::WinVerifyTrust) WinVerifyTrust;
};
CryptoFunctions crypto;

template <typename Function> bool Find(SystemLibrary& library, const char* name, Function*& found) {
    found = library.Find<Function>(name);
    return found != nullptr;
}

// True when every function was found.
bool FindCryptoFunctions() {
    SystemLibrary& crypt32 = CryptoApi();
    return Find(crypt32, "CryptQueryObject", crypto.CryptQueryObject) &&
           Find(crypt32, "CryptMsgGetParam", crypto.CryptMsgGetParam) &&
           Find(crypt32, "CryptMsgControl", crypto.CryptMsgControl) &&
           Find(crypt32, "CryptMsgClose", crypto.CryptMsgClose) &&
           Find(crypt32, "CryptVerifyCertificateSignature",
                crypto.CryptVerifyCertificateSignature) &&
           Find(crypt32, "CryptDecodeObjectEx", crypto.CryptDecodeObjectEx) &&
           Find(crypt32, "CertFindCertificateInStore", crypto.CertFindCertificateInStore) &&
           Find(crypt32, "CertFreeCertificateContext", crypto.CertFreeCertificateContext) &&
           Find(crypt32, "CertCloseStore", crypto.CertCloseStore) &&
           Find(crypt32, "CertCompareCertificateName", crypto.CertCompareCertificateName) &&
           Find(crypt32, "CertComparePublicKeyInfo", crypto.CertComparePublicKeyInfo) &&
           Find(WinTrust(), "WinVerifyTrust", crypto.WinVerifyTrust);
}

// Owners of the certificates and signed messages; here, beside the only calls that make them
// (which have found the functions first).
namespace release {
inline void Certificate(PCCERT_CONTEXT certificate) {
    crypto.CertFreeCertificateContext(certificate);
}
inline void CertificateStore(HCERTSTORE store) {
    crypto.CertCloseStore(store, 0);
}
inline void CryptMessage(HCRYPTMSG message) {
    crypto.CryptMsgClose(message);
}
} // namespace release
using CertificateOwner = Owned<PCCERT_CONTEXT, release::Certificate>;
using CertificateStoreOwner = Owned<HCERTSTORE, release::CertificateStore>;
using CryptMessageOwner = Owned<HCRYPTMSG, release::CryptMessage>;

constexpr DWORD Encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct PublicKeyBytes {
    const unsigned char* Bytes; // a DER SubjectPublicKeyInfo
    size_t Size;
};
// The keys of publishers accepted besides our own, for a planned change of authority (a build
// setting).
constexpr PublicKeyBytes PlannedPublishers[] = {VOX_PLANNED_PUBLISHERS{nullptr, 0}};

// A signed file's first signer: its certificate, and the certificates the signature carries.
struct Signer {
    CertificateStoreOwner Store;
    CertificateOwner Certificate;
};

// The certificate whose key made the file's signature, or none. The signature is verified here
// with that certificate's key, so the certificate is the signer's and not merely named by it.
bool ReadSigner(const wchar_t* path, Signer* signer) {
    DWORD encoding = 0, content = 0, format = 0;
    CryptMessageOwner message;
    if (!crypto.CryptQueryObject(CERT_QUERY_OBJECT_FILE, path,
                                 CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                                 CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format,
                                 signer->Store.put(), message.put(), nullptr))
        return false;
    DWORD size = 0;
    if (!crypto.CryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size))
        return false;
    GlobalBlock info;
    if (!info.Allocate(size) ||
        !crypto.CryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, info.data(), &size))
        return false;
    signer->Certificate.reset(crypto.CertFindCertificateInStore(
        signer->Store.get(), encoding, 0, CERT_FIND_SUBJECT_CERT, info.data(), nullptr));
    return signer->Certificate &&
           crypto.CryptMsgControl(message.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE,
                                  signer->Certificate.get()->pCertInfo);
}

bool SignedWithKey(PCCERT_CONTEXT certificate, PCERT_PUBLIC_KEY_INFO key) {
    return crypto.CryptVerifyCertificateSignature(0, X509_ASN_ENCODING, certificate->pbCertEncoded,
                                                  certificate->cbCertEncoded, key);
}

// The certificate among those of store whose key signed certificate, or none.
CertificateOwner IssuerIn(HCERTSTORE store, PCCERT_CONTEXT certificate) {
    PCCERT_CONTEXT candidate = nullptr;
    while (
        (candidate = crypto.CertFindCertificateInStore(store, Encoding, 0, CERT_FIND_SUBJECT_NAME,
                                                       &certificate->pCertInfo->Issuer, candidate)))
        if (SignedWithKey(certificate, &candidate->pCertInfo->SubjectPublicKeyInfo))
            return CertificateOwner(candidate); // the search frees the ones it passes
    return CertificateOwner();
}

bool PlannedPublisher(PCCERT_CONTEXT certificate) {
    for (const PublicKeyBytes& planned : PlannedPublishers) {
        if (!planned.Bytes)
            break;
        CERT_PUBLIC_KEY_INFO* key = nullptr;
        DWORD size = 0;
        if (!crypto.CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, planned.Bytes,
                                        static_cast<DWORD>(planned.Size), CRYPT_DECODE_ALLOC_FLAG,
                                        nullptr, &key, &size))
            continue;
        bool same = crypto.CertComparePublicKeyInfo(X509_ASN_ENCODING, key,
                                                    &certificate->pCertInfo->SubjectPublicKeyInfo);
        LocalFree(key);
        if (same)
            return true;
    }
    return false;
}

// The update's signer is our publisher: the running program's subject, issued by the running
// program's issuing certificate (its key, not its name, so that a renewed certificate passes and
// a namesake authority does not), or one of the planned publishers.
bool SamePublisher(const Signer& update, const Signer& running) {
    PCCERT_CONTEXT signer = update.Certificate.get();
    if (PlannedPublisher(signer))
        return true;
    PCCERT_CONTEXT own = running.Certificate.get();
    if (!crypto.CertCompareCertificateName(X509_ASN_ENCODING, &signer->pCertInfo->Subject,
                                           &own->pCertInfo->Subject))
        return false;
    CertificateOwner issuer = IssuerIn(running.Store.get(), own);
    return issuer && SignedWithKey(signer, &issuer.get()->pCertInfo->SubjectPublicKeyInfo);
}

bool SignatureIsValid(const wchar_t* path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path;
    WINTRUST_DATA trust{};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &file;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    trust.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    HWND noUser = static_cast<HWND>(INVALID_HANDLE_VALUE);
    LONG status = crypto.WinVerifyTrust(noUser, &action, &trust);
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    crypto.WinVerifyTrust(noUser, &action, &trust);
    return status == ERROR_SUCCESS;
}

} // namespace

bool UpdateIsTrusted(const char* path) {
    wchar_t widePath[MAX_PATH];
    wchar_t selfPath[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH))
        return false;
    DWORD selfLength = GetModuleFileNameW(nullptr, selfPath, MAX_PATH);
    if (selfLength == 0 || selfLength >= MAX_PATH)
        return false;
    if (!FindCryptoFunctions() || !SignatureIsValid(widePath))
        return false;
    // A valid signature is not enough: it must be our own publisher's.
    Signer update, running;
    return ReadSigner(widePath, &update) && ReadSigner(selfPath, &running) &&
           SamePublisher(update, running);
}

#include "exchange/update_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>

#include "platform/handle_owners.h"

namespace {

// Owners of the certificates and signed messages; here, beside the only calls that make them.
namespace release {
inline void Certificate(PCCERT_CONTEXT certificate) {
    CertFreeCertificateContext(certificate);
}
inline void CertificateStore(HCERTSTORE store) {
    CertCloseStore(store, 0);
}
inline void CryptMessage(HCRYPTMSG message) {
    CryptMsgClose(message);
}
} // namespace release
using CertificateOwner = Owned<PCCERT_CONTEXT, release::Certificate>;
using CertificateStoreOwner = Owned<HCERTSTORE, release::CertificateStore>;
using CryptMessageOwner = Owned<HCRYPTMSG, release::CryptMessage>;

// The certificate that signed the file (its first signer), or none.
CertificateOwner SignerCertificate(const wchar_t* path) {
    DWORD encoding = 0, content = 0, format = 0;
    CertificateStoreOwner store;
    CryptMessageOwner message;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format,
                          store.put(), message.put(), nullptr))
        return CertificateOwner();
    DWORD size = 0;
    if (!CryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size))
        return CertificateOwner();
    GlobalBlock signer;
    if (!signer.Allocate(size) ||
        !CryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, signer.data(), &size))
        return CertificateOwner();
    return CertificateOwner(CertFindCertificateInStore(
        store.get(), encoding, 0, CERT_FIND_SUBJECT_CERT, signer.data(), nullptr));
}

bool SameCertificate(PCCERT_CONTEXT first, PCCERT_CONTEXT second) {
    return first && second && first->cbCertEncoded == second->cbCertEncoded &&
           memcmp(first->pbCertEncoded, second->pbCertEncoded, first->cbCertEncoded) == 0;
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
    LONG status = WinVerifyTrust(noUser, &action, &trust);
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noUser, &action, &trust);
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
    if (!SignatureIsValid(widePath))
        return false;
    // A valid signature is not enough: it must be our own publisher's.
    CertificateOwner update = SignerCertificate(widePath);
    CertificateOwner running = SignerCertificate(selfPath);
    return SameCertificate(update.get(), running.get());
}

#include "exchange/update_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>

#include "platform/handle_owners.h"
#include "platform/system_library.h"

namespace {

// The functions of the check, from crypt32 and wintrust, which are loaded for the first update
// checked (the program needs them for nothing else).
struct TrustFunctions {
    decltype(&CryptQueryObject) QueryObject;
    decltype(&CryptMsgGetParam) MessageParameter;
    decltype(&CryptMsgClose) CloseMessage;
    decltype(&CertFindCertificateInStore) FindCertificate;
    decltype(&CertFreeCertificateContext) FreeCertificate;
    decltype(&CertCloseStore) CloseStore;
    decltype(&WinVerifyTrust) VerifyTrust;
};
TrustFunctions trust;

// True when every function was found.
bool FindTrustFunctions() {
    SystemLibrary& crypt32 = CryptoApi();
    trust.QueryObject = crypt32.Find<decltype(CryptQueryObject)>("CryptQueryObject");
    trust.MessageParameter = crypt32.Find<decltype(CryptMsgGetParam)>("CryptMsgGetParam");
    trust.CloseMessage = crypt32.Find<decltype(CryptMsgClose)>("CryptMsgClose");
    trust.FindCertificate =
        crypt32.Find<decltype(CertFindCertificateInStore)>("CertFindCertificateInStore");
    trust.FreeCertificate =
        crypt32.Find<decltype(CertFreeCertificateContext)>("CertFreeCertificateContext");
    trust.CloseStore = crypt32.Find<decltype(CertCloseStore)>("CertCloseStore");
    trust.VerifyTrust = WinTrust().Find<decltype(WinVerifyTrust)>("WinVerifyTrust");
    return trust.QueryObject && trust.MessageParameter && trust.CloseMessage &&
           trust.FindCertificate && trust.FreeCertificate && trust.CloseStore && trust.VerifyTrust;
}

// Owners of the certificates and signed messages; here, beside the only calls that make them
// (which have found the functions first).
namespace release {
inline void Certificate(PCCERT_CONTEXT certificate) {
    trust.FreeCertificate(certificate);
}
inline void CertificateStore(HCERTSTORE store) {
    trust.CloseStore(store, 0);
}
inline void CryptMessage(HCRYPTMSG message) {
    trust.CloseMessage(message);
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
    if (!trust.QueryObject(CERT_QUERY_OBJECT_FILE, path, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                           CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format,
                           store.put(), message.put(), nullptr))
        return CertificateOwner();
    DWORD size = 0;
    if (!trust.MessageParameter(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size))
        return CertificateOwner();
    GlobalBlock signer;
    if (!signer.Allocate(size) ||
        !trust.MessageParameter(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, signer.data(),
                                &size))
        return CertificateOwner();
    return CertificateOwner(trust.FindCertificate(store.get(), encoding, 0, CERT_FIND_SUBJECT_CERT,
                                                  signer.data(), nullptr));
}

bool SameCertificate(PCCERT_CONTEXT first, PCCERT_CONTEXT second) {
    return first && second && first->cbCertEncoded == second->cbCertEncoded &&
           memcmp(first->pbCertEncoded, second->pbCertEncoded, first->cbCertEncoded) == 0;
}

bool SignatureIsValid(const wchar_t* path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    HWND noUser = static_cast<HWND>(INVALID_HANDLE_VALUE);
    LONG status = trust.VerifyTrust(noUser, &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    trust.VerifyTrust(noUser, &action, &data);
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
    if (!FindTrustFunctions() || !SignatureIsValid(widePath))
        return false;
    // A valid signature is not enough: it must be our own publisher's.
    CertificateOwner update = SignerCertificate(widePath);
    CertificateOwner running = SignerCertificate(selfPath);
    return SameCertificate(update.get(), running.get());
}

#include "exchange/update_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>

#include "planned_publishers.h"
#include "platform/handle_owners.h"
#include "platform/system_library.h"
#include "wire/time_stamp_info.h"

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
    // For the time-stamp of a signature.
    decltype(&::CryptMsgOpenToDecode) CryptMsgOpenToDecode;
    decltype(&::CryptMsgUpdate) CryptMsgUpdate;
    decltype(&::CertOpenStore) CertOpenStore;
    decltype(&::CertGetCertificateChain) CertGetCertificateChain;
    decltype(&::CertFreeCertificateChain) CertFreeCertificateChain;
    decltype(&::CertVerifyTimeValidity) CertVerifyTimeValidity;
    decltype(&::CryptHashCertificate) CryptHashCertificate;
    decltype(&::CertOIDToAlgId) CertOIDToAlgId;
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
           Find(crypt32, "CryptMsgOpenToDecode", crypto.CryptMsgOpenToDecode) &&
           Find(crypt32, "CryptMsgUpdate", crypto.CryptMsgUpdate) &&
           Find(crypt32, "CertOpenStore", crypto.CertOpenStore) &&
           Find(crypt32, "CertGetCertificateChain", crypto.CertGetCertificateChain) &&
           Find(crypt32, "CertFreeCertificateChain", crypto.CertFreeCertificateChain) &&
           Find(crypt32, "CertVerifyTimeValidity", crypto.CertVerifyTimeValidity) &&
           Find(crypt32, "CryptHashCertificate", crypto.CryptHashCertificate) &&
           Find(crypt32, "CertOIDToAlgId", crypto.CertOIDToAlgId) &&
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
inline void CertificateChain(PCCERT_CHAIN_CONTEXT chain) {
    crypto.CertFreeCertificateChain(chain);
}
} // namespace release
using CertificateOwner = Owned<PCCERT_CONTEXT, release::Certificate>;
using CertificateStoreOwner = Owned<HCERTSTORE, release::CertificateStore>;
using CryptMessageOwner = Owned<HCRYPTMSG, release::CryptMessage>;
using CertificateChainOwner = Owned<PCCERT_CHAIN_CONTEXT, release::CertificateChain>;

constexpr DWORD Encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct PublicKeyBytes {
    const unsigned char* Bytes; // a DER SubjectPublicKeyInfo
    size_t Size;
};
// The keys of publishers accepted besides our own, for a planned change of authority (a build
// setting).
constexpr PublicKeyBytes PlannedPublishers[] = {VOX_PLANNED_PUBLISHERS{nullptr, 0}};

// A signed message's first signer: its certificate, the certificates the message carries, and
// the message.
struct Signer {
    CryptMessageOwner Message;
    CertificateStoreOwner Store;
    CertificateOwner Certificate;
};

// A parameter of a message (signer 0), in a block of its own; false when there is none.
bool MessageParam(HCRYPTMSG message, DWORD type, GlobalBlock& param, DWORD& size) {
    size = 0;
    return crypto.CryptMsgGetParam(message, type, 0, nullptr, &size) && param.Allocate(size) &&
           crypto.CryptMsgGetParam(message, type, 0, param.data(), &size);
}

// Finds the message's first signer among its certificates and verifies the signature with that
// certificate's key, so the certificate is the signer's and not merely named by it.
bool FindSigner(Signer* signer) {
    GlobalBlock info;
    DWORD size = 0;
    if (!MessageParam(signer->Message.get(), CMSG_SIGNER_CERT_INFO_PARAM, info, size))
        return false;
    signer->Certificate.reset(crypto.CertFindCertificateInStore(
        signer->Store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT,
        info.data(), nullptr));
    return signer->Certificate &&
           crypto.CryptMsgControl(signer->Message.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE,
                                  signer->Certificate.get()->pCertInfo);
}

// The certificate whose key made the file's signature, or none.
bool ReadSigner(const wchar_t* path, Signer* signer) {
    DWORD encoding = 0, content = 0, format = 0;
    return crypto.CryptQueryObject(CERT_QUERY_OBJECT_FILE, path,
                                   CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                                   CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format,
                                   signer->Store.put(), signer->Message.put(), nullptr) &&
           FindSigner(signer);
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

// The time-stamp of a signature: an RFC 3161 token in the signer's unsigned attributes, signed by
// an authority that the machine trusts for time-stamps, over the digest of this signature.
// Only such a time says when the file was signed; without one the signer must be valid now.
constexpr char TimeStampAttribute[] = "1.3.6.1.4.1.311.3.3.1";
constexpr char MessageDigestAttribute[] = "1.2.840.113549.1.9.4";
// CALG_SHA_256, which the headers name only for systems after the one this program targets (XP
// SP3 knows it).
constexpr ALG_ID Sha256Algorithm = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;

const CRYPT_ATTR_BLOB* FindAttribute(const CRYPT_ATTRIBUTES& attributes, const char* oid) {
    for (DWORD i = 0; i < attributes.cAttr; ++i)
        if (!lstrcmpA(attributes.rgAttr[i].pszObjId, oid) && attributes.rgAttr[i].cValue)
            return &attributes.rgAttr[i].rgValue[0];
    return nullptr;
}

// The data's digest by the algorithm of the object identifier; false for one not known here.
bool Digest(ALG_ID algorithm, const BYTE* data, DWORD size, BYTE (&digest)[64], DWORD& length) {
    length = sizeof digest;
    return algorithm && crypto.CryptHashCertificate(0, algorithm, 0, data, size, digest, &length);
}

bool SameBytes(const BYTE* a, DWORD aSize, const uint8_t* b, size_t bSize) {
    return aSize == bSize && memcmp(a, b, bSize) == 0;
}

// The token's content is what its signer signed: the signed messageDigest attribute is the
// digest of the content (DER OCTET STRING of at most 64 bytes).
bool ContentIsSigned(HCRYPTMSG token, const BYTE* content, DWORD contentSize) {
    GlobalBlock signerInfo, attributes;
    DWORD size = 0;
    if (!MessageParam(token, CMSG_SIGNER_INFO_PARAM, signerInfo, size) ||
        !MessageParam(token, CMSG_SIGNER_AUTH_ATTR_PARAM, attributes, size))
        return false;
    auto* info = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerInfo.data());
    const CRYPT_ATTR_BLOB* signedDigest = FindAttribute(
        *reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data()), MessageDigestAttribute);
    BYTE digest[64];
    DWORD length = 0;
    return signedDigest && signedDigest->cbData >= 2 && signedDigest->pbData[0] == 0x04 &&
           signedDigest->pbData[1] == signedDigest->cbData - 2 &&
           Digest(crypto.CertOIDToAlgId(info->HashAlgorithm.pszObjId), content, contentSize, digest,
                  length) &&
           SameBytes(digest, length, signedDigest->pbData + 2, signedDigest->cbData - 2);
}

// The token's signer and its certificates, its signature verified.
bool OpenToken(const CRYPT_ATTR_BLOB& token, Signer& stamper) {
    stamper.Message.reset(crypto.CryptMsgOpenToDecode(Encoding, 0, 0, 0, nullptr, nullptr));
    if (!stamper.Message ||
        !crypto.CryptMsgUpdate(stamper.Message.get(), token.pbData, token.cbData, TRUE))
        return false;
    stamper.Store.reset(
        crypto.CertOpenStore(CERT_STORE_PROV_MSG, Encoding, 0, 0, stamper.Message.get()));
    return stamper.Store && FindSigner(&stamper);
}

// What the token's signer vouches for, read from its signed content (which Wine hands over
// still wrapped in its OCTET STRING, and Windows without).
bool ReadStamp(const Signer& stamper, GlobalBlock& content, TimeStampInfo& info) {
    DWORD size = 0;
    if (!MessageParam(stamper.Message.get(), CMSG_CONTENT_PARAM, content, size))
        return false;
    auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
    size_t at = UnwrappedContentOffset(bytes, size);
    return ContentIsSigned(stamper.Message.get(), bytes + at, static_cast<DWORD>(size - at)) &&
           ReadTimeStampInfo(bytes + at, size - at, info);
}

// The stamp is over the digest of the signature's own encrypted digest.
bool StampsSignature(const TimeStampInfo& info, HCRYPTMSG signature) {
    GlobalBlock signerInfo;
    DWORD size = 0;
    if (!MessageParam(signature, CMSG_SIGNER_INFO_PARAM, signerInfo, size))
        return false;
    const CRYPT_DATA_BLOB& value =
        reinterpret_cast<const CMSG_SIGNER_INFO*>(signerInfo.data())->EncryptedHash;
    bool sha256 =
        SameBytes(info.HashAlgorithm, info.HashAlgorithmSize, Sha256Oid, sizeof Sha256Oid);
    bool sha1 = SameBytes(info.HashAlgorithm, info.HashAlgorithmSize, Sha1Oid, sizeof Sha1Oid);
    BYTE digest[64];
    DWORD length = 0;
    return (sha256 || sha1) &&
           Digest(sha256 ? Sha256Algorithm : CALG_SHA1, value.pbData, value.cbData, digest,
                  length) &&
           SameBytes(digest, length, info.Hash, info.HashSize);
}

// The authority's certificate was valid when it stamped and chains to a root the machine
// trusts, for time-stamping; whether its chain is still current does not matter, as the stamp
// was made when it was.
bool TrustedTimeStamper(const Signer& stamper, const FILETIME& stamped) {
    PCCERT_CONTEXT certificate = stamper.Certificate.get();
    if (crypto.CertVerifyTimeValidity(const_cast<FILETIME*>(&stamped), certificate->pCertInfo))
        return false;
    char usage[] = szOID_PKIX_KP_TIMESTAMP_SIGNING;
    LPSTR usages[] = {usage};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    CertificateChainOwner chain;
    constexpr DWORD TimeErrors = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED;
    return crypto.CertGetCertificateChain(nullptr, certificate, nullptr, stamper.Store.get(), &para,
                                          0, nullptr, chain.put()) &&
           (chain.get()->TrustStatus.dwErrorStatus & ~TimeErrors) == 0;
}

// The time the token stamps, when it is a stamp of this signature by a trusted authority.
bool StampedTime(const CRYPT_ATTR_BLOB& token, HCRYPTMSG signature, FILETIME& stamped) {
    Signer stamper;
    GlobalBlock content;
    TimeStampInfo info;
    if (!OpenToken(token, stamper) || !ReadStamp(stamper, content, info) ||
        !StampsSignature(info, signature))
        return false;
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(info.Year);
    time.wMonth = static_cast<WORD>(info.Month);
    time.wDay = static_cast<WORD>(info.Day);
    time.wHour = static_cast<WORD>(info.Hour);
    time.wMinute = static_cast<WORD>(info.Minute);
    time.wSecond = static_cast<WORD>(info.Second);
    return SystemTimeToFileTime(&time, &stamped) && TrustedTimeStamper(stamper, stamped);
}

// The signer's certificate was valid when the file was signed: at its stamped time, or now.
bool ValidWhenSigned(const Signer& signer) {
    FILETIME when{};
    FILETIME* at = nullptr; // now
    GlobalBlock attributes;
    DWORD size = 0;
    if (MessageParam(signer.Message.get(), CMSG_SIGNER_UNAUTH_ATTR_PARAM, attributes, size))
        if (const CRYPT_ATTR_BLOB* token = FindAttribute(
                *reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data()), TimeStampAttribute))
            if (StampedTime(*token, signer.Message.get(), when))
                at = &when;
    return crypto.CertVerifyTimeValidity(at, signer.Certificate.get()->pCertInfo) == 0;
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
           SamePublisher(update, running) && ValidWhenSigned(update);
}

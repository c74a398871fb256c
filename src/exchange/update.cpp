#include "exchange/update.h"

#include <windows.h>
#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>

#include "deployment_settings.h"
#include "wire/base64.h"
#include "exchange/exchange_engine.h"
#include "exchange/feed.h"
#include "wire/requests.h"
#include "shell/command_ids.h"
#include "shell/info_links.h"
#include "shell/messages.h"
#include "shell/win_handles.h"

namespace {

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

// The decoded update: the length field L and the program bytes after it.
struct DecodedUpdate {
    const unsigned char* Program;
    size_t Available; // decoded bytes after the length field
    uint32_t Length;  // L
};

// False when the body is not base64, holds no complete length field, or announces a program
// larger than the download itself could be (a file of that size would only be zeros).
bool DecodeUpdate(char* body, size_t length, GlobalBlock& decodeBuffer, DecodedUpdate* update) {
    RemoveLineBreaks(body, length);
    auto* decoded = reinterpret_cast<unsigned char*>(decodeBuffer.data());
    int64_t count = DecodeBase64(body, decoded, decodeBuffer.size());
    if (count < 4)
        return false;
    update->Length = static_cast<uint32_t>(decoded[0]) | static_cast<uint32_t>(decoded[1]) << 8 |
                     static_cast<uint32_t>(decoded[2]) << 16 |
                     static_cast<uint32_t>(decoded[3]) << 24;
    update->Program = decoded + 4;
    update->Available = static_cast<size_t>(count) - 4;
    return update->Length <= feed.UpdateSize;
}

// Writes the program and sets the file's length to exactly L (cutting the padding's bytes,
// zeros past the decoded data).
void WriteProgram(HANDLE file, const DecodedUpdate& update) {
    DWORD written = 0;
    WriteFile(file, update.Program, static_cast<DWORD>(update.Available), &written, nullptr);
    SetFilePointer(file, static_cast<LONG>(update.Length), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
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

void CmdDownloadUpdate(int /*command*/) {
    if (feed.UpdateSize < SmallestUpdateSize) {
        ShowMessage(UpdateUnavailableText);
        return;
    }
    if (!ExchangePrelude(ExchangeUpdate))
        return;
    ReleaseExchangeBuffers();
    if (!exchange.RequestBuffer.Allocate(RequestBufferSize))
        return;
    if (FormatUpdateRequest(exchange.RequestBuffer.data(), exchange.RequestBuffer.size(),
                            settings::ServerHostPort) == 0)
        return;
    exchange.ReceivedLength = 0;
    StartExchange(ExchangeUpdate, feed.UpdateSize);
}

void ApplyUpdate(char* body, size_t length) {
    GlobalBlock decodeBuffer;
    if (!decodeBuffer.Allocate(feed.UpdateSize))
        return;
    FileOwner file(CreateFileA(UpdatePath, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_ARCHIVE, nullptr));
    DecodedUpdate update{};
    // Without the file (no install folder, or an earlier update still running) there is
    // nothing to check or start.
    if (!file || !DecodeUpdate(body, length, decodeBuffer, &update)) {
        file.reset();
        ShowMessage(UpdateDecodeFailedText);
        return;
    }
    WriteProgram(file.get(), update);
    file.reset();
    // Nobody may change the file between its check and its start: it stays open, shared for
    // reading only, until the shell has started it.
    FileOwner locked(CreateFileA(UpdatePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!locked || !UpdateIsTrusted(UpdatePath)) {
        locked.reset();
        DeleteFileA(UpdatePath);
        ShowMessage(UpdateDecodeFailedText);
        return;
    }
    StartProgram(UpdatePath);
}

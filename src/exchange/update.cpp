#include "exchange/update.h"

#include <windows.h>

#include <cstdint>

#include "deployment_settings.h"
#include "exchange/exchange_engine.h"
#include "exchange/update_release.h"
#include "exchange/update_signature.h"
#include "platform/command_ids.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "state/program_state.h"
#include "window/shell_open.h"
#include "wire/requests.h"
#include "wire/update_body.h"

namespace {

struct DownloadState {
    // The decoding's buffer, taken when the download starts, so that an update too large for
    // this computer's memory is refused before anything is downloaded; released once applied.
    GlobalBlock DecodeBuffer;
};
DownloadState download;

// Writes the program and sets the file's length to exactly L (cutting the padding's bytes,
// zeros past the decoded data).
void WriteProgram(HANDLE file, const DecodedUpdate& update) {
    DWORD written = 0;
    WriteFile(file, update.Program, static_cast<DWORD>(update.Available), &written, nullptr);
    SetFilePointer(file, static_cast<LONG>(update.Length), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
}

} // namespace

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
    if (!download.DecodeBuffer.Allocate(feed.UpdateSize)) {
        ShowMessage(UpdateTooLargeText);
        return;
    }
    if (StartExchange(ExchangeUpdate, feed.UpdateSize) == ExchangeStart::NoMemory) {
        download.DecodeBuffer.Release();
        ShowMessage(UpdateTooLargeText);
    }
}

void ApplyUpdate(char* body, size_t length) {
    GlobalBlock decodeBuffer;
    decodeBuffer.Swap(download.DecodeBuffer);
    if (decodeBuffer.size() != feed.UpdateSize && !decodeBuffer.Allocate(feed.UpdateSize)) {
        ShowMessage(UpdateTooLargeText);
        return;
    }
    FileOwner file(CreateFileA(UpdatePath, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_ARCHIVE, nullptr));
    // Without the file (no install folder, or an earlier update still running) there is
    // nothing to check or start.
    if (!file) {
        ShowMessage(UpdateDecodeFailedText);
        return;
    }
    DecodedUpdate update{};
    UpdateDecoding decoding =
        DecodeUpdateBody(body, length, reinterpret_cast<unsigned char*>(decodeBuffer.data()),
                         decodeBuffer.size(), feed.UpdateSize, update);
    if (decoding != UpdateDecoding::Done) {
        file.reset();
        // An undecodable body leaves the file empty; a refused length leaves no file at all.
        if (decoding == UpdateDecoding::TooLarge)
            DeleteFileA(UpdatePath);
        ShowMessage(UpdateDecodeFailedText);
        return;
    }
    WriteProgram(file.get(), update);
    file.reset();
    // Nobody may change the file between its check and its start: it stays open, shared for
    // reading only, until the shell has started it.
    FileOwner locked(CreateFileA(UpdatePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    // The signature first, so that nothing of an untrusted file is read; then what it is: only
    // a newer release of this program is started.
    if (!locked || !UpdateIsTrusted(UpdatePath) || !UpdateIsNewerRelease(UpdatePath)) {
        locked.reset();
        DeleteFileA(UpdatePath);
        ShowMessage(UpdateDecodeFailedText);
        return;
    }
    StartProgram(UpdatePath);
}

// The program update: the downloaded body decoded into "voxnew.exe", its signature and
// publisher checked, and only our own publisher's program started. The test program is signed
// by the same test publisher as voxmain.exe, so it stands for the running program here.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/command_ids.h"
#include "deployment_settings.h"
#include "exchange/update.h"
#include "model/installation.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "wire/base64_encoder.h"
#include "support/expected_messages.h"
#include "support/feed_builder.h"
#include "support/message_boxes.h"
#include "support/test_server.h"
#include "support/window_driver.h"
#include "voxmain_process.h"

namespace {

constexpr DWORD StartTimeout = 20000;

// The length field L, little-endian, then the program bytes.
std::string Decoded(uint32_t length, const std::string& program) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(length >> shift & 0xFF));
    return bytes + program;
}

std::string Decoded(const std::string& program) {
    return Decoded(static_cast<uint32_t>(program.size()), program);
}

std::string Encoded(const std::string& decoded, size_t lineLength = 76) {
    return EncodeBase64(reinterpret_cast<const unsigned char*>(decoded.data()), decoded.size(),
                        lineLength);
}

std::string Fixture(const char* name) {
    std::string bytes = ReadWholeFile(BuildFile((std::string("signing\\") + name).c_str()));
    EXPECT_GT(bytes.size(), 10000u) << name;
    return bytes;
}

class UpdateFile : public testing::Test {
  protected:
    void SetUp() override {
        TrustTestAuthority();
        CreateDirectoryA(InstallParentFolder, nullptr);
        CreateDirectoryA(InstallFolder, nullptr);
    }
    void TearDown() override { EndProgramCopies(); }

    // ApplyUpdate over a body as the engine hands it: in the response buffer, a zero byte after
    // it, the download announced large enough for it (or as announced).
    void Apply(std::string body, uint32_t updateSize = 0) {
        feed.UpdateSize = updateSize ? updateSize : static_cast<uint32_t>(body.size() + 64);
        ApplyUpdate(body.data(), body.size());
    }

    MessageBoxWatcher boxes_;
};

TEST_F(UpdateFile, SignedUpdateInLinesOf76IsWrittenAndStarted) {
    std::string program = Fixture("voxnext.exe");
    std::string body = Encoded(Decoded(program));
    ASSERT_EQ(body.find("\r\n"), 76u);
    Apply(body);
    EXPECT_EQ(boxes_.Count(), 0u) << boxes_.LastText();
    EXPECT_EQ(ReadWholeFile(UpdatePath), program);
    // The new program runs from the install folder as an outside run: its installation page.
    HWND page = WaitForProgramWindow(InstallWindowTitle, StartTimeout);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(ProcessNamed("voxnew.exe"));
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile"), UpdatePath);
}

TEST_F(UpdateFile, PaddingIsCutByTheLengthField) {
    std::string program = Fixture("voxnext.exe");
    // Extra bytes after the program bring the encoding to a "==" ending; L drops them and the
    // padding's byte alike.
    std::string decoded = Decoded(program);
    while (decoded.size() % 3 != 1)
        decoded.push_back('\x5a');
    std::string body = Encoded(decoded, 64);
    ASSERT_EQ(body.substr(body.size() - 2), "==");
    Apply(body);
    EXPECT_EQ(boxes_.Count(), 0u) << boxes_.LastText();
    EXPECT_EQ(ReadWholeFile(UpdatePath), program);
    EXPECT_NE(WaitForProgramWindow(InstallWindowTitle, StartTimeout), nullptr);
}

TEST_F(UpdateFile, LengthFieldSetsTheFileSizeExactly) {
    // More decoded bytes than L are cut; fewer leave zeros up to L.
    for (size_t available : {5000u, 100u}) {
        SCOPED_TRACE(available);
        boxes_.Clear();
        std::string data(available, '\0');
        for (size_t i = 0; i < available; ++i)
            data[i] = static_cast<char>('a' + i % 26);
        std::string decoded = Decoded(0x1000, data);
        ASSERT_EQ(decoded.substr(0, 4), std::string("\x00\x10\x00\x00", 4));
        // Kept open (shared for deletion) to see the file the update wrote, even after its
        // failed signature test has deleted it.
        HANDLE watch = CreateFileA(UpdatePath, GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, 0, nullptr);
        ASSERT_NE(watch, INVALID_HANDLE_VALUE);
        Apply(Encoded(decoded), 8192);
        LARGE_INTEGER size{};
        GetFileSizeEx(watch, &size);
        EXPECT_EQ(size.QuadPart, 4096);
        std::string written(4096, '\x7f');
        DWORD read = 0;
        SetFilePointer(watch, 0, nullptr, FILE_BEGIN);
        ReadFile(watch, written.data(), 4096, &read, nullptr);
        std::string expected = data.substr(0, 4096);
        expected.resize(4096, '\0');
        EXPECT_TRUE(written == expected);
        CloseHandle(watch);
        // Not a signed program: deleted, never started.
        EXPECT_FALSE(FileExists(UpdatePath));
        EXPECT_EQ(boxes_.LastText(), expected::UpdateDecodeFailed);
        EXPECT_FALSE(ProcessNamed("voxnew.exe"));
    }
}

TEST_F(UpdateFile, UndecodableBodyLeavesAnEmptyFileAndStartsNothing) {
    const std::string valid = Encoded(Decoded(std::string(3000, 'x')), 76);
    const std::string bodies[] = {
        valid.substr(0, 100) + " " + valid.substr(100), // a space
        valid.substr(0, 40) + "*" + valid.substr(41),   // outside the alphabet
        "",                                             // nothing
        "QUJD",                                         // one group: no whole length field
        "QUI",                                          // no complete group
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body.substr(0, 50));
        boxes_.Clear();
        Apply(body);
        ASSERT_EQ(boxes_.Count(), 1u);
        EXPECT_EQ(boxes_.Boxes()[0].Text, expected::UpdateDecodeFailed);
        EXPECT_EQ(boxes_.Boxes()[0].Caption, "Voxtally Message");
        ASSERT_TRUE(FileExists(UpdatePath));
        EXPECT_EQ(ReadWholeFile(UpdatePath), "");
        EXPECT_FALSE(ProcessNamed("voxnew.exe"));
    }
}

TEST_F(UpdateFile, LengthBeyondTheDownloadIsRefusedAndLeavesNoFile) {
    // L = 4 GB - 1 would make a file of that size out of zeros; L one past the announced size
    // is the smallest length refused.
    const std::string program(3000, 'x');
    for (uint32_t length : {0xFFFFFFFFu, 8193u}) {
        SCOPED_TRACE(length);
        boxes_.Clear();
        Apply(Encoded(Decoded(length, program)), 8192);
        ASSERT_EQ(boxes_.Count(), 1u);
        EXPECT_EQ(boxes_.LastText(), expected::UpdateDecodeFailed);
        EXPECT_FALSE(FileExists(UpdatePath));
        EXPECT_FALSE(ProcessNamed("voxnew.exe"));
    }
}

// Updates of our publisher renewed, and of a successor the build names, start; the same subject
// from any other authority or key does not; nor does a certificate of ours that has expired,
// unless a trusted time-stamp of its own signature says it was signed while it was valid. Every
// authority here is trusted by the machine, so that a valid signature passes and the publisher test
// alone decides.
TEST_F(UpdateFile, ThePublisherIsItsSubjectAndItsAuthoritysKey) {
    for (const char* authority : {"otherca", "twinca", "successorca", "selfsigned"})
        TrustTestAuthority(authority);
    struct Case {
        const char* Name;
        bool Started;
    };
    const Case cases[] = {
        {"voxnext-renewed.exe", true},            // new key, same subject, same authority
        {"voxnext-successor.exe", true},          // named by the build setting
        {"voxnext-otherca-publisher.exe", false}, // same subject, another authority
        {"voxnext-twinca-publisher.exe", false},  // same subject, an authority of our
                                                  // authority's name with a key of its own
        {"voxnext-selfsigned.exe", false},        // same subject, self-signed
        {"voxnext-foreign.exe", false},           // another publisher of our authority
        // Our publisher's certificate that expired in 2021:
        {"voxnext-expired-stamped.exe", true},         // stamped in 2020, while it was valid
        {"voxnext-expired.exe", false},                // with no time-stamp: expired now
        {"voxnext-expired-late-stamp.exe", false},     // stamped in 2022, after it expired
        {"voxnext-expired-rogue-stamp.exe", false},    // stamped by an authority not trusted
        {"voxnext-expired-borrowed-stamp.exe", false}, // the stamp of another signature
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EndProgramCopies();
        DeleteFileA(UpdatePath);
        boxes_.Clear();
        std::string program = Fixture(c.Name);
        Apply(Encoded(Decoded(program)));
        if (c.Started) {
            EXPECT_EQ(boxes_.Count(), 0u) << boxes_.LastText();
            EXPECT_NE(WaitForProgramWindow(InstallWindowTitle, StartTimeout), nullptr);
            EXPECT_TRUE(ProcessNamed("voxnew.exe"));
        } else {
            ASSERT_EQ(boxes_.Count(), 1u);
            EXPECT_EQ(boxes_.LastText(), UpdateDecodeFailedText);
            EXPECT_FALSE(FileExists(UpdatePath));
            EXPECT_FALSE(ProcessNamed("voxnew.exe"));
            EXPECT_EQ(WaitForProgramWindow(InstallWindowTitle, 1000), nullptr);
        }
    }
}

TEST_F(UpdateFile, UntrustedProgramsAreDeletedAndNeverStarted) {
    // No signature; a valid signature of another publisher; our signature over changed code.
    for (const char* name :
         {"voxnext-unsigned.exe", "voxnext-foreign.exe", "voxnext-tampered.exe"}) {
        SCOPED_TRACE(name);
        boxes_.Clear();
        Apply(Encoded(Decoded(Fixture(name))));
        ASSERT_EQ(boxes_.Count(), 1u);
        EXPECT_EQ(boxes_.LastText(), expected::UpdateDecodeFailed);
        EXPECT_FALSE(FileExists(UpdatePath));
        EXPECT_FALSE(ProcessNamed("voxnew.exe"));
    }
    EXPECT_EQ(WaitForProgramWindow(InstallWindowTitle, 1500), nullptr);
}

TEST_F(UpdateFile, OnlyANewerReleaseOfThisProgramIsStarted) {
    // Each signed by our own publisher: an older release, the same version again, another
    // program of ours with a newer version.
    for (const char* name : {"voxold.exe", "voxsame.exe", "voxother.exe"}) {
        SCOPED_TRACE(name);
        boxes_.Clear();
        Apply(Encoded(Decoded(Fixture(name))));
        ASSERT_EQ(boxes_.Count(), 1u);
        EXPECT_EQ(boxes_.LastText(), UpdateDecodeFailedText);
        EXPECT_FALSE(FileExists(UpdatePath));
        EXPECT_FALSE(ProcessNamed("voxnew.exe"));
    }
    EXPECT_EQ(WaitForProgramWindow(InstallWindowTitle, 1500), nullptr);
}

// The version resource Windows shows in the file's properties and the server reads.
TEST_F(UpdateFile, TheProgramCarriesItsVersionResource) {
    std::string path = BuildFile("voxmain.exe");
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << path;
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
    auto text = [&](const char* name) {
        void* value = nullptr;
        UINT length = 0;
        std::string at = std::string("\\StringFileInfo\\040904b0\\") + name;
        if (!VerQueryValueA(info.data(), at.c_str(), &value, &length) || !value)
            return std::string("(none)");
        return std::string(static_cast<const char*>(value));
    };
    EXPECT_EQ(text("ProductName"), "Voxtally");
    EXPECT_EQ(text("FileVersion"), "1.09");
    EXPECT_EQ(text("ProductVersion"), "1.09");
    EXPECT_EQ(text("CompanyName"), "Narvel");
    EXPECT_EQ(text("LegalCopyright"), "Copyright (c) 2026 Narvel. All rights reserved.");
    EXPECT_EQ(text("OriginalFilename"), "voxmain.exe");
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010009u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010009u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(UpdateFile, MissingInstallFolderWritesAndStartsNothing) {
    RemoveDirectoryA(InstallFolder);
    ASSERT_FALSE(FileExists(InstallFolder));
    Apply(Encoded(Decoded(Fixture("voxnext.exe"))));
    EXPECT_EQ(boxes_.LastText(), expected::UpdateDecodeFailed);
    EXPECT_FALSE(FileExists(UpdatePath));
    EXPECT_FALSE(ProcessNamed("voxnew.exe"));
}

TEST_F(UpdateFile, DownloadWithoutAnnouncedSizeIsRefused) {
    TestServer server;
    for (uint32_t size : {0u, static_cast<uint32_t>(SmallestUpdateSize - 1)}) {
        SCOPED_TRACE(size);
        boxes_.Clear();
        feed.UpdateSize = size;
        CmdDownloadUpdate(command::CmdDownloadUpdate);
        EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{expected::UpdateUnavailable});
        EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(UpdateFile, DownloadTooLargeForMemoryIsRefusedWithAMessage) {
    TestServer server;
    ASSERT_TRUE(server.Listening());
    ASSERT_NE(OpenMainWindow(GetModuleHandleA(nullptr)), nullptr);
    KillTimer(mainWindow.Window, timer::TimerWelcome);
    KillTimer(mainWindow.Window, timer::TimerFirstRefresh);
    for (uint32_t size : {0xFFFFFFFFu, 1500000000u}) {
        SCOPED_TRACE(size);
        boxes_.Clear();
        feed.UpdateSize = size;
        SendCommand(command::CmdDownloadUpdate);
        EXPECT_EQ(boxes_.Texts(),
                  std::vector<std::string>{
                      "Not enough memory on this computer to download the program update."});
        EXPECT_EQ(exchange.ExchangeKind, ExchangeIdle);
    }
    PumpMessages(300);
    EXPECT_EQ(server.RequestCount(), 0u);
    // Memory is not kept: an update of a sound size downloads next.
    feed.UpdateSize = 100000;
    boxes_.Clear();
    SendCommand(command::CmdDownloadUpdate);
    EXPECT_EQ(exchange.ExchangeKind, ExchangeUpdate);
    EXPECT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }, StartTimeout));
}

TEST_F(UpdateFile, DownloadedForeignProgramIsRefused) {
    TestServer server;
    ASSERT_TRUE(server.Listening());
    ASSERT_NE(OpenMainWindow(GetModuleHandleA(nullptr)), nullptr);
    std::string response =
        HttpResponse("HTTP/1.0 200 OK", Encoded(Decoded(Fixture("voxnext-foreign.exe"))));
    server.Script(Respond(response));
    feed.UpdateSize = static_cast<uint32_t>(response.size() + 1);
    boxes_.Clear();
    SendCommand(command::CmdDownloadUpdate);
    // (A first run also shows its welcome boxes meanwhile.)
    auto decodeMessageShown = [&] {
        std::vector<std::string> texts = boxes_.Texts();
        return std::find(texts.begin(), texts.end(), expected::UpdateDecodeFailed) != texts.end();
    };
    ASSERT_TRUE(PumpUntil(decodeMessageShown, StartTimeout));
    EXPECT_EQ(server.LastRequest(), std::string("GET /cgi-bin/voxnew.cgi HTTP/1.0\r\nUser-Agent: "
                                                "Mozilla 5.0\r\nHost: ") +
                                        settings::ServerHostPort +
                                        "\r\nConnection: Close\r\nAccept: */*\r\n\r\n");
    EXPECT_FALSE(FileExists(UpdatePath));
    EXPECT_FALSE(ProcessNamed("voxnew.exe"));
}

TEST_F(UpdateFile, DownloadWhileAFeedIsInFlightIsRefusedAsBusy) {
    TestServer server;
    ASSERT_TRUE(server.Listening());
    server.Script(NeverAnswer());
    ASSERT_NE(OpenMainWindow(GetModuleHandleA(nullptr)), nullptr);
    KillTimer(mainWindow.Window, timer::TimerWelcome);
    KillTimer(mainWindow.Window, timer::TimerFirstRefresh);
    SendCommand(command::CmdRefreshMenu);
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }, StartTimeout));

    const size_t connections = server.ConnectionCount(); // the feed's and its connection test
    feed.UpdateSize = 100000;
    boxes_.Clear();
    SendCommand(command::CmdDownloadUpdate);
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{expected::BusyFeed});
    EXPECT_EQ(exchange.ExchangeKind, ExchangeFeed);
    PumpMessages(500);
    EXPECT_EQ(server.ConnectionCount(), connections);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_FALSE(FileExists(UpdatePath));
}

// The whole hand-over with the real programs: the running installed copy is offered a newer
// version by the feed, downloads it, and the new version replaces it.
TEST_F(UpdateFile, OfferedUpdateReplacesTheRunningProgram) {
    const std::string program = Fixture("voxnext.exe"); // version 1.10, our publisher
    ASSERT_TRUE(PlaceInstalledCopy());
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile", InstallPath);
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version", ProgramVersion);
    SetValue(HKEY_CURRENT_USER, "Software\\Narvel\\Voxtally\\activists", "last", "pat@example.org");
    SetValue(HKEY_CURRENT_USER, "Software\\Narvel\\Voxtally\\activists\\pat@example.org", "zip5",
             "22204");

    TestServer server;
    ASSERT_TRUE(server.Listening());
    std::string response = HttpResponse("HTTP/1.0 200 OK", Encoded(Decoded(program)));
    TestFeed offer;
    offer.UpdateSize = static_cast<uint32_t>(response.size() + 1);
    offer.Slots.push_back(DirectiveSlot("upgrade", "A new Voxtally", "Version 1.10 is ready.", ""));
    server.Script(RespondOk(EncodeTestFeed(offer)));
    server.Script(Respond(response));

    ChildProcess old;
    ASSERT_TRUE(old.Start(Quoted(InstallPath)));
    HWND window = WaitForProgramWindow(MainWindowTitle, StartTimeout);
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_COMMAND, command::CmdRefreshMenu, 0);
    ASSERT_NE(WaitForControl(window, control::OkButton, StartTimeout), nullptr)
        << "no upgrade page";
    ASSERT_TRUE(PressButton(window, control::OkButton));

    HWND page = WaitForProgramWindow(InstallWindowTitle, StartTimeout);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(old.WaitForExit(StartTimeout)) << "the old copy was not stopped";
    EXPECT_EQ(ReadWholeFile(UpdatePath), program);
    ChildProcess updater(ProcessOf(page));
    ASSERT_TRUE(PressButton(page, control::InstallButton));
    EXPECT_TRUE(updater.WaitForExit(StartTimeout));
    EXPECT_NE(WaitForProgramWindow(MainWindowTitle, StartTimeout), nullptr);
    EXPECT_TRUE(WaitForFileGone(UpdatePath, StartTimeout));
    EXPECT_EQ(ReadWholeFile(InstallPath), program);
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version"), "1.10");
    // The old copy's feed and its download, then the new copy's own first feed: it has removed
    // the update file that ran last, so it asks at once, on its own time.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() >= 3; }, StartTimeout));
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].rfind("GET /cgi-bin/voxmain.cgi?", 0), 0u) << requests[0];
    EXPECT_EQ(requests[1].rfind("GET /cgi-bin/voxnew.cgi ", 0), 0u) << requests[1];
    EXPECT_EQ(requests[2].rfind("GET /cgi-bin/voxmain.cgi?", 0), 0u) << requests[2];
    EXPECT_NE(requests[2].find("&ver=1.10&"), std::string::npos) << requests[2];
}

} // namespace

// The real voxmain.exe started as the system starts it: the kinds of run, the product key's
// bookkeeping and the single installed copy.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "deployment_settings.h"
#include "model/installation.h"
#include "shell/install_page.h"
#include "shell/main_window.h"
#include "startup/startup.h"
#include "support/message_boxes.h"
#include "support/test_server.h"
#include "support/window_driver.h"
#include "voxmain_process.h"

namespace {

// Starts the installed file, or a copy in a download folder, with chosen command lines and
// recorded registry values, and checks which kind of run the program takes it for. The evidence is
// the window or message box that appears, the exit code and what is left under the product, Run
// and uninstall keys. StartInstalledCopy serves runs that stay open with the main window, RunToBox
// those that show one box and end. Just one installed copy can run at a time, so a test has to end
// one before it starts the next.
constexpr DWORD StartTimeout = 20000;
constexpr char ActivistRecord[] = "Software\\Narvel\\Voxtally\\activists\\pat@example.org";
constexpr char ActivistsKey[] = "Software\\Narvel\\Voxtally\\activists";

// Ends with the closing quote, so a tail added to it lies outside the quoted path.
const std::string Installed = Quoted(InstallPath);

class StartupRun : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(PlaceInstalledCopy()); }
    void TearDown() override { EndProgramCopies(); }

    // The installed copy running with its main window, as after a log-on.
    ChildProcess StartInstalledCopy() {
        // Returns only after the main window exists or the wait has run out. By then the start-up
        // has written its registry values, so callers can read them at once.
        ChildProcess copy;
        EXPECT_TRUE(copy.Start(Installed));
        EXPECT_NE(WaitForProgramWindow(MainWindowTitle, StartTimeout), nullptr);
        return copy;
    }

    // A run that shows one message box and ends: its box and exit code.
    static SeenMessageBox RunToBox(const std::string& commandLine, DWORD* exitCode) {
        // The box is answered before the wait for the exit, because the process stays alive while
        // its box is open. Callers set their exit code to 99 beforehand, so a code never written
        // cannot pass for 0.
        ChildProcess run;
        SeenMessageBox box;
        EXPECT_TRUE(run.Start(commandLine));
        EXPECT_TRUE(AnswerProcessMessageBox(run.Id(), StartTimeout, &box)) << commandLine;
        EXPECT_TRUE(run.WaitForExit(StartTimeout, exitCode)) << commandLine;
        return box;
    }

    // Leaves the registry as a finished installation with one activist would. The serial has small
    // letters, which the program does not use in its own, so a newly made one would differ.
    static void RecordInstallation() {
        SetValue(HKEY_LOCAL_MACHINE, UninstallKeyPath, "DisplayName", "Voxtally");
        SetValue(HKEY_LOCAL_MACHINE, UninstallKeyPath, "UninstallString", UninstallCommand);
        SetValue(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, QuotedInstallPath);
        SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile", InstallPath);
        SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version", ProgramVersion);
        SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial", "0badCAFE");
        SetValue(HKEY_CURRENT_USER, ActivistRecord, "zip5", "22204");
    }
};

TEST_F(StartupRun, RemovalSwitchesUnregisterAndStopTheRunningCopy) {
    // A slash or backslash followed by a small r is enough: the rest of the word is not looked at,
    // several blanks may come before it, and in the last case none does.
    for (const char* tail : {" /r", " /remove", "    /remove", " \\r", "/r"}) {
        SCOPED_TRACE(tail);
        // Written again in each round, since the round before removed the uninstall key and the
        // Run value.
        RecordInstallation();
        ChildProcess running = StartInstalledCopy();
        DWORD code = 99;
        SeenMessageBox box = RunToBox(Installed + tail, &code);
        EXPECT_EQ(box.Caption, "Voxtally Message");
        EXPECT_EQ(box.Text, RemovalNotice);
        EXPECT_EQ(code, 0u);
        EXPECT_TRUE(running.WaitForExit(StartTimeout)) << "the running copy goes on";
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKeyPath));
        std::string run;
        EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, &run));
        // The product key, the activist records and the program file stay.
        EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile"), InstallPath);
        EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial"), "0badCAFE");
        EXPECT_EQ(ValueOr(HKEY_CURRENT_USER, ActivistRecord, "zip5"), "22204");
        EXPECT_TRUE(FileExists(InstallPath));
    }
}

TEST_F(StartupRun, RemovalWithNothingRunningStillUnregisters) {
    RecordInstallation();
    DWORD code = 99;
    // Without a running copy to stop, the notice and the exit code are the same as with one.
    EXPECT_EQ(RunToBox(Installed + " /r", &code).Text, RemovalNotice);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKeyPath));
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, "(none)"), "(none)");
}

TEST_F(StartupRun, OtherSwitchesStartNormally) {
    // Upper-case R, a lone r, and a switch letter other than r.
    for (const char* tail : {" /R", " r", " /x", " -r"}) {
        SCOPED_TRACE(tail);
        RecordInstallation();
        ChildProcess run;
        ASSERT_TRUE(run.Start(Installed + tail));
        HWND window = WaitForProgramWindow(MainWindowTitle, StartTimeout);
        EXPECT_NE(window, nullptr);
        // The id shows that the window belongs to this run and not to a copy left from an earlier
        // round.
        EXPECT_EQ(ProcessOf(window), run.Id());
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKeyPath));
        EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName), QuotedInstallPath);
        // A copy still running would make the next round's start end in the "already running" box.
        run.Terminate();
    }
}

TEST_F(StartupRun, UnquotedCommandLineIsAnOutsideRunWithoutSwitch) {
    // The first character is dropped unseen: the path becomes ":\Program Files\..." and the
    // switch is part of it.
    RecordInstallation();
    ChildProcess run;
    ASSERT_TRUE(run.Start(std::string(InstallPath) + " /r", InstallPath));
    HWND page = WaitForProgramWindow(InstallWindowTitle, StartTimeout);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ProcessOf(page), run.Id());
    // InstallPath + 1 is pointer arithmetic that skips the drive letter. The recorded value ends
    // in " /r", which shows that the switch was read as part of the path.
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile"),
              std::string(InstallPath + 1) + " /r");
    // The key would be gone if the switch had made this a removal run.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKeyPath));
}

TEST_F(StartupRun, SecondInstalledCopyIsRefused) {
    ChildProcess first = StartInstalledCopy();
    DWORD code = 99;
    SeenMessageBox box = RunToBox(Installed, &code);
    EXPECT_EQ(box.Caption, "Voxtally Message");
    EXPECT_EQ(box.Text, std::string("Voxtally appears to be running already.  If not, please "
                                    "email ") +
                            settings::SupportAddress + " for help.");
    EXPECT_EQ(code, 0u);
    // A refused second copy leaves the first alone, unlike a run from outside the install folder,
    // which stops it.
    EXPECT_TRUE(first.Running());
}

TEST_F(StartupRun, NewerRecordedVersionRefusesEveryRun) {
    for (const char* stored : {"1.10", "1.9.1", "1.090", "2"}) {
        for (const std::string& self :
             {std::string(InstallPath), std::string("C:\\Downloads\\voxsetup.exe")}) {
            SCOPED_TRACE(std::string(stored) + " " + self);
            // (The installed run deletes the installer that ran before it.)
            ASSERT_TRUE(PlaceFile("voxmain.exe", "C:\\Downloads\\voxsetup.exe"));
            SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version", stored);
            DWORD code = 99;
            SeenMessageBox box = RunToBox(Quoted(self), &code);
            EXPECT_EQ(box.Text, NewerVersionRecorded);
            EXPECT_EQ(box.Caption, "Voxtally Message");
            EXPECT_EQ(code, 0u);
            // The run was recorded before the refusal; the version stays.
            EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile"), self);
            EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version"), stored);
            std::string serial;
            EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial", &serial));
        }
    }
}

TEST_F(StartupRun, OlderOrMissingVersionShowsTheWindowOfAnUpgrade) {
    // With an activist recorded the installed copy starts in the tray, unless just upgraded.
    SetValue(HKEY_CURRENT_USER, ActivistsKey, "last", "pat@example.org");
    SetValue(HKEY_CURRENT_USER, ActivistRecord, "zip5", "22204");
    SetValue(HKEY_CURRENT_USER, ActivistRecord, "state", "VA");
    struct Case {
        const char* Stored; // nullptr: no value
        bool Shown;
    };
    // Versions compare by their numbers: 1.1 is older than 1.09, and 1.9 is the same version.
    for (const Case& c : {Case{"1.08", true}, Case{"1.1", true}, Case{"", true},
                          Case{nullptr, true}, Case{"1.09", false}, Case{"1.9", false}}) {
        SCOPED_TRACE(c.Stored ? c.Stored : "(missing)");
        SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile", InstallPath);
        if (c.Stored)
            SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version", c.Stored);
        else
            DeleteValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version");
        ChildProcess run;
        ASSERT_TRUE(run.Start(Installed));
        HWND window = WaitForProgramWindow(MainWindowTitle, StartTimeout);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(run.WaitUntilIdle(StartTimeout));
        EXPECT_EQ(IsWindowVisible(window) != FALSE, c.Shown);
        EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version"), ProgramVersion);
        run.Terminate();
    }
}

TEST_F(StartupRun, SerialIsMadeOnceAndKept) {
    ChildProcess first = StartInstalledCopy();
    // Written before the window exists.
    std::string serial = ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial");
    EXPECT_TRUE(std::regex_match(serial, std::regex("[0-9A-F]{8}"))) << serial;
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version"), ProgramVersion);
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile"), InstallPath);
    // The first copy has to end, or the second would be refused and never reach its main window.
    first.Terminate();

    ChildProcess second = StartInstalledCopy();
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial"), serial);
}

TEST_F(StartupRun, ExistingSerialIsKept) {
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial", "00C0FFEE");
    ChildProcess run = StartInstalledCopy();
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial"), "00C0FFEE");
}

TEST_F(StartupRun, OutsideRunMakesNoSerialAndWritesNoVersion) {
    ASSERT_TRUE(PlaceFile("voxmain.exe", "C:\\Downloads\\voxsetup.exe"));
    ChildProcess run;
    ASSERT_TRUE(run.Start(Quoted("C:\\Downloads\\voxsetup.exe")));
    ASSERT_NE(WaitForProgramWindow(InstallWindowTitle, StartTimeout), nullptr);
    // The InstallFile check at the end proves that this run did write to the product key, so the
    // two missing values are not due to a run that got nowhere.
    std::string value;
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial", &value));
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version", &value));
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile"),
              "C:\\Downloads\\voxsetup.exe");
}

TEST_F(StartupRun, PreviousInstallerIsDeletedAfterASecond) {
    const std::string installer = "C:\\Downloads\\voxsetup.exe";
    ASSERT_TRUE(PlaceFile("voxmain.exe", installer));
    // Names the installer as the file that ran last, which is what makes the installed copy delete
    // it.
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile", installer);
    DWORD start = GetTickCount();
    ChildProcess run = StartInstalledCopy();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000400
    // is 0x410, or 1040 ms. The time includes loading the program, so it serves only as a lower
    // limit.
    EXPECT_GE(GetTickCount() - start, 1000u) << "no wait before the window";
    EXPECT_FALSE(FileExists(installer));
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile"), InstallPath);
}

TEST_F(StartupRun, FirstRefreshComesAtOnceOnlyAfterTheCleanUp) {
    // With an activist recorded the first feed waits 30 seconds, unless this run has just
    // deleted the file that ran before it.
    SetValue(HKEY_CURRENT_USER, ActivistsKey, "last", "pat@example.org");
    SetValue(HKEY_CURRENT_USER, ActivistRecord, "zip5", "22204");
    TestServer server;
    // If the server were not listening it would count no requests, and a refresh that came too
    // early would go unseen.
    ASSERT_TRUE(server.Listening());
    server.Script(RespondOk(""));
    // The second answer is for a refresh by the second run, should one wrongly come during the
    // test.
    server.Script(RespondOk(""));
    const std::string installer = "C:\\Downloads\\voxsetup.exe";
    ASSERT_TRUE(PlaceFile("voxmain.exe", installer));
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile", installer);
    ChildProcess cleaned = StartInstalledCopy();
    // The limit of 10 seconds lies well under the 30 of the timer, so a refresh that had waited
    // for it cannot pass.
    EXPECT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }, 10000))
        << "no refresh at once";
    cleaned.Terminate();

    ChildProcess logOn = StartInstalledCopy(); // InstallFile is the installed program now
    // Five seconds are long enough for an immediate refresh to arrive and too short for the
    // timer's. The count therefore stays at the one request of the first run.
    PumpMessages(5000);
    EXPECT_EQ(server.RequestCount(), 1u) << "the first refresh did not wait for its timer";
}

TEST_F(StartupRun, InstalledPathInOtherLettersIsAnInstalledRun) {
    // The shell may hand the path over in other letters; it still names the installed program.
    ChildProcess run;
    ASSERT_TRUE(run.Start(Quoted("c:\\PROGRAM FILES\\narvel\\VOXTALLY\\Voxmain.EXE")));
    HWND window = WaitForProgramWindow(MainWindowTitle, StartTimeout);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ProcessOf(window), run.Id());
    // A run from outside writes neither version nor serial, so finding both confirms that the path
    // was recognised as the installed one.
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version"), ProgramVersion);
    EXPECT_TRUE(std::regex_match(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial"),
                                 std::regex("[0-9A-F]{8}")));
}

TEST_F(StartupRun, OverlongInstallFileDeletesNothing) {
    // The first 255 characters of the recorded value name an existing file; the value itself
    // is longer than its buffer and must not be cut into that name.
    const std::string kept = "C:\\" + std::string(252, 'k');
    // Three characters of "C:\" and 252 letters make 255. With ".exe" the recorded value has 259,
    // and cutting it to 255 would give exactly the name of this file.
    ASSERT_EQ(kept.size(), 255u);
    ASSERT_TRUE(WriteWholeFile(kept, "keep me"));
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile", kept + ".exe");
    ChildProcess run = StartInstalledCopy();
    EXPECT_TRUE(FileExists(kept));
    // The overlong value is not left behind: the run replaces it with its own path as usual.
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile"), InstallPath);
}

TEST_F(StartupRun, OverlongVersionAndSerialReadAsMissing) {
    // Longer than their buffers (15 and 9 characters): a Version that no longer fits counts as
    // none recorded, a Serial that does not fit is made anew.
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version", "1.10-preview-build-7");
    SetValue(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial", "0123456789ABCDEF");
    // Had the version been cut to fit, it would still begin with 1.10, count as newer and end the
    // run with a box. The main window coming up shows that it was ignored.
    ChildProcess run = StartInstalledCopy();
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version"), ProgramVersion);
    EXPECT_TRUE(std::regex_match(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial"),
                                 std::regex("[0-9A-F]{8}")));
}

TEST_F(StartupRun, OutsideRunStopsTheInstalledCopyButNotAnotherInstaller) {
    ASSERT_TRUE(PlaceFile("voxmain.exe", "C:\\Downloads\\voxsetup.exe"));
    ChildProcess installed = StartInstalledCopy();
    ChildProcess first;
    ASSERT_TRUE(first.Start(Quoted("C:\\Downloads\\voxsetup.exe")));
    EXPECT_TRUE(installed.WaitForExit(StartTimeout)) << "the installed copy was not stopped";
    // The first installer's page has to be there before the second starts, or the second would
    // have no window to find and the test would prove nothing.
    HWND firstPage = WaitForProgramWindow(InstallWindowTitle, StartTimeout);
    ASSERT_NE(firstPage, nullptr);

    // A second installer finds only a window titled "Voxtally EULA" and stops nothing.
    ChildProcess second;
    ASSERT_TRUE(second.Start(Quoted("C:\\Downloads\\voxsetup.exe")));
    // The first installer's id is passed along because its page is still open and would otherwise
    // satisfy the wait at once.
    EXPECT_NE(WaitForProgramWindow(InstallWindowTitle, StartTimeout, first.Id()), nullptr);
    EXPECT_TRUE(first.Running());
}

} // namespace

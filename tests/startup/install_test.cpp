// The installation page of the real voxmain.exe started from outside the install folder: its
// controls, the install button's registration and copy, and the quit button.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "model/installation.h"
#include "platform/command_ids.h"
#include "shell/install_page.h"
#include "shell/main_window.h"
#include "startup/startup.h"
#include "support/expected_messages.h"
#include "support/message_boxes.h"
#include "support/window_driver.h"
#include "voxmain_process.h"

namespace {

// These tests drive a separate installer process through its windows, then read the registry and
// disk to see what it left behind. The fixture places the downloaded file, StartInstaller brings
// up its page, and Install presses the button and follows the hand-over to the installed copy.
// That order matters, because Install waits on the process StartInstaller launched. Process,
// registry and files are state shared by the whole machine, so leftover program copies are ended
// after each test. Waits for something expected use the long limit below; checks that nothing
// appears use a shorter one.
constexpr DWORD StartTimeout = 20000;
const std::string Installer = "C:\\Downloads\\voxsetup.exe";

class InstallPage : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(PlaceFile("voxmain.exe", Installer)); }
    // The installed copy is launched by the installer or a restart, not through a ChildProcess
    // here, so ending installer_ alone would leave it running into the next test.
    void TearDown() override { EndProgramCopies(); }

    // The downloaded file started by the user; its installation page.
    HWND StartInstaller() {
        // EXPECT rather than ASSERT throughout this helper: a fatal assertion returns without a
        // value, which a function returning HWND does not allow. Callers check the result instead.
        EXPECT_TRUE(installer_.Start(Quoted(Installer)));
        HWND page = WaitForProgramWindow(InstallWindowTitle, StartTimeout);
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        // Ties the window found by title to the process just started, so a page left by some other
        // run cannot pass for it.
        EXPECT_EQ(ProcessOf(page), installer_.Id());
        // The page is complete once its last control exists.
        EXPECT_NE(WaitForControl(page, control::TermsBox, StartTimeout), nullptr);
        return page;
    }

    // Install pressed: the installer ends and the installed copy comes up.
    HWND Install(HWND page) {
        EXPECT_TRUE(PressButton(page, control::InstallButton));
        // Starts at a value other than the expected 0, so an exit code that was never filled in
        // fails the check below.
        DWORD code = 99;
        EXPECT_TRUE(installer_.WaitForExit(StartTimeout, &code));
        EXPECT_EQ(code, 0u);
        // The installer has already ended here, so this main window must belong to another
        // process.
        HWND installed = WaitForProgramWindow(MainWindowTitle, StartTimeout);
        EXPECT_NE(installed, nullptr);
        return installed;
    }

    // A member, because both helpers and the tests themselves need the same process: to compare
    // its id, wait for its end and answer its message box.
    ChildProcess installer_;
};

// The programs list's values beside the name and the removal command, as an installation of
// this build writes them.
void ExpectUninstallDetails(const char* version) {
    struct Text {
        const char* Name;
        std::string Value;
    };
    const Text texts[] = {
        {"DisplayVersion", version},
        {"Publisher", "Narvel"},
        {"DisplayIcon", "C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe"},
        {"URLInfoAbout", "http://127.0.0.1:18080/main_index.php"},
        {"HelpLink", "http://127.0.0.1:18080/main_index.php"},
        {"InstallLocation", "C:\\Program Files\\Narvel\\Voxtally"},
    };
    // A missing value reads as "(none)", which matches no expected text, and the value's name is
    // printed with the failure.
    for (const Text& text : texts)
        EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, UninstallKeyPath, text.Name, "(none)"), text.Value)
            << text.Name;
    EXPECT_EQ(NumberOr(HKEY_LOCAL_MACHINE, UninstallKeyPath, "NoModify"), 1);
    EXPECT_EQ(NumberOr(HKEY_LOCAL_MACHINE, UninstallKeyPath, "NoRepair"), 1);
    // Kilobytes, rounded up.
    int64_t bytes = static_cast<int64_t>(ReadWholeFile(InstallPath).size());
    // Adding 1023 before dividing rounds up: 1024 bytes give 1, 1025 bytes give 2.
    EXPECT_EQ(NumberOr(HKEY_LOCAL_MACHINE, UninstallKeyPath, "EstimatedSize"),
              (bytes + 1023) / 1024);
}

TEST_F(InstallPage, ShowsItsButtonsAndTheTerms) {
    HWND page = StartInstaller();
    ASSERT_NE(page, nullptr);
    struct Expected {
        int Id;
        const char* Class;
        const char* Text;
        RECT Rect;
    };
    // Left, top, right and bottom in client coordinates, so the install button is 300 wide and 25
    // high. The null text of the terms box skips the exact comparison; only its opening words are
    // checked further down.
    const Expected controls[] = {
        {control::InstallButton,
         "Button",
         "Install / Upgrade the Program Now",
         {23, 363, 323, 388}},
        {control::QuitButton, "Button", "Quit", {423, 363, 583, 388}},
        {control::TermsBox, "Edit", nullptr, {258, 48, 583, 348}},
    };
    for (const Expected& expected : controls) {
        SCOPED_TRACE(expected.Id);
        HWND control = GetDlgItem(page, expected.Id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ClassOf(control), expected.Class);
        if (expected.Text) {
            EXPECT_EQ(ControlText(control), expected.Text);
        }
        RECT rect = ClientRectOf(control);
        EXPECT_EQ(rect.left, expected.Rect.left);
        EXPECT_EQ(rect.top, expected.Rect.top);
        EXPECT_EQ(rect.right, expected.Rect.right);
        EXPECT_EQ(rect.bottom, expected.Rect.bottom);
    }
    EXPECT_NE(
        GetWindowLongA(GetDlgItem(page, control::InstallButton), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with these words.
    EXPECT_EQ(ControlText(GetDlgItem(page, control::TermsBox)).rfind("TERMS AND CONDITIONS", 0),
              0u);
    EXPECT_EQ(GetMenu(page), nullptr);
    // The page belongs to another process, which can go on painting while this one sleeps before
    // the picture is taken.
    Sleep(300);
    SaveWindowPng(page, "install_page");
}

TEST_F(InstallPage, FirstInstallationRegistersCopiesAndStartsTheInstalledCopy) {
    HWND installed = Install(StartInstaller());
    ASSERT_NE(installed, nullptr);

    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, UninstallKeyPath, "DisplayName"), "Voxtally");
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, UninstallKeyPath, "UninstallString"),
              "\"C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe\" /r");
    ExpectUninstallDetails("1.09");
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName),
              "\"C:\\Program Files\\Narvel\\Voxtally\\voxmain.exe\"");
    EXPECT_NE(GetFileAttributesA("C:\\Program Files\\Narvel") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Compares the whole contents, so a truncated or outdated copy fails even though the file
    // exists.
    EXPECT_EQ(ReadWholeFile(InstallPath), ReadWholeFile(BuildFile("voxmain.exe")));

    // The installed copy deletes the installer once it has had a second to end.
    EXPECT_TRUE(WaitForFileGone(Installer, StartTimeout));
    // While the installer ran, this value named the installer. The installed copy replaces it with
    // its own path, so it is read only after the clean-up has been seen.
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "InstallFile"), InstallPath);
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Version"), ProgramVersion);
    // regex_match must cover the entire string: exactly eight hexadecimal digits, letters in upper
    // case.
    EXPECT_TRUE(std::regex_match(ValueOr(HKEY_LOCAL_MACHINE, ProductKeyPath, "Serial"),
                                 std::regex("[0-9A-F]{8}")));
}

TEST_F(InstallPage, RegisteredCommandsReachStartUpInTheirQuotedForm) {
    HWND installed = Install(StartInstaller());
    ASSERT_NE(installed, nullptr);
    // Taken while the window still exists; the removal below ends the process, and the handle
    // could no longer lead to it.
    DWORD installedId = ProcessOf(installed);

    // The log-on start through the Run value is an installed run: the mutex refuses it.
    ChildProcess logOn;
    // The command is passed exactly as the registry holds it. Its path contains a space, so the
    // stored quotes are part of what is tested.
    ASSERT_TRUE(logOn.Start(ValueOr(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName)));
    SeenMessageBox box;
    ASSERT_TRUE(AnswerProcessMessageBox(logOn.Id(), StartTimeout, &box));
    // Only the opening is compared, as the message goes on after this sentence.
    EXPECT_EQ(box.Text.rfind("Voxtally appears to be running already.", 0), 0u) << box.Text;
    EXPECT_TRUE(logOn.WaitForExit(StartTimeout));

    // "Add/Remove Programs" runs the uninstall command: a removal run.
    ChildProcess removal;
    ASSERT_TRUE(removal.Start(ValueOr(HKEY_LOCAL_MACHINE, UninstallKeyPath, "UninstallString")));
    ASSERT_TRUE(AnswerProcessMessageBox(removal.Id(), StartTimeout, &box));
    EXPECT_EQ(box.Text, RemovalNotice);
    EXPECT_TRUE(removal.WaitForExit(StartTimeout));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKeyPath));
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, "(none)"), "(none)");
    // The installer started this copy, so it is picked up by its process id. The removal run has
    // to stop it as well as unregister it.
    ChildProcess stopped(installedId);
    EXPECT_TRUE(stopped.WaitForExit(StartTimeout));
}

TEST_F(InstallPage, ReinstallationKeepsTheUninstallEntryAndRewritesTheRest) {
    // Every seeded value differs from what this build writes, so each check below can tell a kept
    // value from a rewritten one.
    SetValue(HKEY_LOCAL_MACHINE, UninstallKeyPath, "DisplayName", "Voxtally (earlier)");
    SetValue(HKEY_LOCAL_MACHINE, UninstallKeyPath, "UninstallString", "earlier /r");
    SetValue(HKEY_LOCAL_MACHINE, UninstallKeyPath, "DisplayVersion", "1.08");
    SetValue(HKEY_LOCAL_MACHINE, UninstallKeyPath, "Publisher", "someone earlier");
    SetValue(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName, "stale");
    // CreateDirectoryA makes one level at a time, so the parent has to come first.
    CreateDirectoryA("C:\\Program Files\\Narvel", nullptr);
    CreateDirectoryA(InstallFolder, nullptr);
    // Contents unlike the real program show at the end that the copy replaced an existing file.
    ASSERT_TRUE(WriteWholeFile(InstallPath, "an earlier program"));

    ASSERT_NE(Install(StartInstaller()), nullptr);
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, UninstallKeyPath, "DisplayName"), "Voxtally (earlier)");
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, UninstallKeyPath, "UninstallString"), "earlier /r");
    // The details are refreshed.
    ExpectUninstallDetails("1.09");
    EXPECT_EQ(ValueOr(HKEY_LOCAL_MACHINE, RunKeyPath, RunValueName), QuotedInstallPath);
    EXPECT_EQ(ReadWholeFile(InstallPath), ReadWholeFile(BuildFile("voxmain.exe")));
}

// The page's thread's focus, as the keyboard reaches it.
HWND FocusOf(HWND window) {
    // GetFocus would report only the calling thread's focus; this call can ask about the page's
    // thread in another process. It needs cbSize set beforehand, and the zeroed structure leaves a
    // null focus if it fails.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// Sends one key stroke as down, character and up. The focus is looked up anew for each message
// because the key-down may already have moved it, as Tab does. SendMessageA returns only after the
// message is handled, so callers can check the new focus at once. In the key-up value, the two top
// bits mark a key that was down and is now released, and the low 1 is the repeat count.
void PressKey(HWND window, WPARAM key, WPARAM character) {
    SendMessageA(FocusOf(window), WM_KEYDOWN, key, 1);
    SendMessageA(FocusOf(window), WM_CHAR, character, 1);
    SendMessageA(FocusOf(window), WM_KEYUP, key, 0xC0000001);
}

TEST_F(InstallPage, TheKeyboardAloneInstalls) {
    HWND page = StartInstaller();
    ASSERT_NE(page, nullptr);
    // The user brings the page to the front (a click on it); its default button has the focus.
    SetForegroundWindow(page);
    // Activation reaches the other process in its own time, so the test waits until the focus is
    // on a direct child of the page.
    EXPECT_TRUE(PumpUntil([&] { return GetParent(FocusOf(page)) == page; }, StartTimeout));
    EXPECT_EQ(GetDlgCtrlID(FocusOf(page)), control::InstallButton);
    PressKey(page, VK_TAB, '\t');
    EXPECT_EQ(GetDlgCtrlID(FocusOf(page)), control::QuitButton);
    // The second Tab returns to the install button, so the cycle holds just the two buttons and
    // passes over the terms box.
    PressKey(page, VK_TAB, '\t');
    EXPECT_EQ(GetDlgCtrlID(FocusOf(page)), control::InstallButton);
    PressKey(page, VK_RETURN, '\r');
    DWORD code = 99;
    EXPECT_TRUE(installer_.WaitForExit(StartTimeout, &code));
    EXPECT_NE(WaitForProgramWindow(MainWindowTitle, StartTimeout), nullptr);
    EXPECT_EQ(ReadWholeFile(InstallPath), ReadWholeFile(BuildFile("voxmain.exe")));
}

TEST_F(InstallPage, QuitWithNothingStoppedStartsNothing) {
    HWND page = StartInstaller();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PressButton(page, control::QuitButton));
    DWORD code = 99;
    ASSERT_TRUE(installer_.WaitForExit(StartTimeout, &code));
    EXPECT_EQ(code, 0u);
    // Absence can be shown only by waiting the limit out, so a passing test spends these two
    // seconds here; hence the shorter limit.
    EXPECT_EQ(WaitForProgramWindow(MainWindowTitle, 2000), nullptr);
    EXPECT_FALSE(FileExists(InstallPath));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKeyPath));
    // The installer is deleted by an installed copy that starts after it, and here none starts.
    EXPECT_TRUE(FileExists(Installer));
}

TEST_F(InstallPage, QuitAfterStoppingTheRunningCopyRestartsIt) {
    ASSERT_TRUE(PlaceInstalledCopy());
    ChildProcess running;
    ASSERT_TRUE(running.Start(Quoted(InstallPath)));
    ASSERT_NE(WaitForProgramWindow(MainWindowTitle, StartTimeout), nullptr);

    HWND page = StartInstaller();
    ASSERT_NE(page, nullptr);
    // The installer stops the running copy without any button being pressed. Waiting for that end
    // first ensures that the main window found later is not the old one.
    EXPECT_TRUE(running.WaitForExit(StartTimeout)) << "the running copy was not stopped";
    ASSERT_TRUE(PressButton(page, control::QuitButton));
    SeenMessageBox box;
    // The box has to be answered before the wait for the installer's exit, since the installer
    // shows it on its way out.
    ASSERT_TRUE(AnswerProcessMessageBox(installer_.Id(), StartTimeout, &box));
    EXPECT_EQ(box.Text, expected::Restarting);
    EXPECT_EQ(box.Caption, "Voxtally Message");
    EXPECT_TRUE(installer_.WaitForExit(StartTimeout));
    HWND restarted = WaitForProgramWindow(MainWindowTitle, StartTimeout);
    ASSERT_NE(restarted, nullptr);
    // A different process id shows a newly started copy rather than the one that was stopped.
    EXPECT_NE(ProcessOf(restarted), running.Id());
}

TEST_F(InstallPage, ClosingThePageRestartsNothing) {
    ASSERT_TRUE(PlaceInstalledCopy());
    ChildProcess running;
    ASSERT_TRUE(running.Start(Quoted(InstallPath)));
    ASSERT_NE(WaitForProgramWindow(MainWindowTitle, StartTimeout), nullptr);
    HWND page = StartInstaller();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(running.WaitForExit(StartTimeout));
    // As Alt+F4 closes it: the system's close, not the Quit button.
    PostMessageA(page, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(installer_.WaitForExit(StartTimeout));
    // The copy stopped earlier stays stopped: the restart belongs to the Quit button, not to the
    // closing of the window.
    EXPECT_EQ(WaitForProgramWindow(MainWindowTitle, 2000), nullptr);
}

} // namespace

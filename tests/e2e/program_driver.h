// Drives the real voxmain.exe from another process, as a user's clicks and typing reach it:
// the main window found by its class and title, control notifications from the real controls,
// text set into the edits, message boxes answered as they appear.
#pragma once
#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/message_boxes.h"
#include "support/unix_files.h"

// Paths of the program under test, as Windows names them.
std::string ProgramUnderTest();         // the voxmain.exe of this build tree
std::string UpgradeProgram();           // the same program with a newer version, signed alike
std::string TestAuthorityCertificate(); // the authority of the build's test signatures (DER)
std::string UserDownloadsFolder();      // C:\users\<user>\Downloads, created when missing
bool FileExists(const std::string& path);

// Starts a program by its path with the command line the shell gives it (the path in double
// quotes, then the arguments); returns its process id, or 0.
DWORD StartProgram(const std::string& path, const std::string& arguments = "");

// The top-level window of class "SimpleWinClass" with this title, once it exists and is seen
// visible (it may read as hidden again at once, while the program builds a page); nullptr after
// timeoutMs.
HWND WaitForMainWindow(const char* title, DWORD timeoutMs);
// Waits until no window of that class and title exists any more.
bool WaitForNoMainWindow(const char* title, DWORD timeoutMs);
DWORD ProcessOf(HWND window);

// A child control of window by id; waits up to timeoutMs for it to exist.
HWND WaitForControl(HWND window, int id, DWORD timeoutMs);
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);
std::string TextOf(HWND window);
// A click into the edit (which takes the focus, so the field it leaves reports so), then its
// whole text typed at once (WM_SETTEXT).
void Type(HWND edit, const std::string& text);
// A real click on a button: the button checks itself (radio, check box) and notifies its parent.
// Waits for the handling, message boxes included (answered by a BoxAnswerer).
void Click(HWND button);
void ClickControl(HWND window, int id);
bool IsChecked(HWND button);
void SetChecked(HWND button, bool checked);
// Waits until the window's process shows no message box and has handled what it was sent: what
// a box interrupted (a feed being applied, say) has then run to its end.
bool Settle(HWND window, DWORD timeoutMs);
// Sends a command of the menu or of the program (WM_COMMAND without a control) and waits.
void SendProgramCommand(HWND window, int command);

// Answers the message boxes of every other process as they appear, from a thread of its own,
// and keeps what they said in the order shown.
class BoxAnswerer {
  public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    std::vector<SeenMessageBox> Seen();
    // Waits for a box whose text begins with prefix, shown since the last Forget().
    bool WaitFor(const std::string& prefix, DWORD timeoutMs);
    bool SawBoxBeginning(const std::string& prefix);
    void Forget();
    // All texts seen, one per line, for failure messages.
    std::string Report();

  private:
    void Run();
    std::mutex lock_;
    std::vector<SeenMessageBox> seen_;
    volatile bool stop_ = false;
    std::thread thread_;
};

// Saves what the screen shows of the window as VOX_OUT_DIR\name.png once it is painted.
void Screenshot(HWND window, const char* name);

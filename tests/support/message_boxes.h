// Observes and answers the real message boxes of the test's own thread: a CBT hook sees each
// dialog as it activates, records its caption and text, and presses its OK (or first) button.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct SeenMessageBox {
    std::string Caption;
    std::string Text;
};

class MessageBoxWatcher {
  public:
    MessageBoxWatcher();
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    const std::vector<SeenMessageBox>& Boxes() const { return boxes_; }
    std::vector<std::string> Texts() const;
    // Text of the last box, or "" when none was shown.
    std::string LastText() const;
    size_t Count() const { return boxes_.size(); }
    void Clear() { boxes_.clear(); }

  private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK hook_;
    std::vector<SeenMessageBox> boxes_;
};

// Message boxes of another process (the real voxmain.exe): waits up to timeoutMs for a top-level
// dialog of that process, records it, presses OK. Returns false when none appeared.
bool AnswerProcessMessageBox(DWORD processId, DWORD timeoutMs, SeenMessageBox* seen = nullptr);

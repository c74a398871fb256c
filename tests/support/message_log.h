// Records the messages sent to windows of the test's own thread (a WH_CALLWNDPROC hook), in the
// order they arrive, as Wine's own tests record message sequences. An observer sees each one
// while it is being sent, so a test can note state that the handler changes afterwards.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

struct SentMessage {
    HWND Window;
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};

class SentMessageLog {
  public:
    explicit SentMessageLog(std::function<void(const SentMessage&)> observer = {});
    ~SentMessageLog();
    SentMessageLog(const SentMessageLog&) = delete;
    SentMessageLog& operator=(const SentMessageLog&) = delete;

    const std::vector<SentMessage>& Messages() const { return messages_; }
    // The command numbers sent to the main window as WM_COMMAND without a control, in order.
    std::vector<int> Commands() const;
    // How many times that command was sent.
    int CountCommand(int number) const;
    void Clear() { messages_.clear(); }

  private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    std::function<void(const SentMessage&)> observer_;
    std::vector<SentMessage> messages_;
};

/*
 * Copies the messages sent to this thread's windows into every live SentMessageLog. Constructor
 * and destructor add the log to the shared list and take it out, Hook serves the whole list, and
 * Commands and CountCommand filter what was recorded.
 */
#include "support/message_log.h"

#include <algorithm>

#include "state/program_state.h"

namespace {
// Every log alive sees every message; one hook serves them all.
std::vector<SentMessageLog*> logs;
HHOOK sharedHook = nullptr;
} // namespace

SentMessageLog::SentMessageLog(std::function<void(const SentMessage&)> observer)
    : observer_(std::move(observer)) {
    // Hook writes to all logs, so a hook for each log would record every message several times.
    // The last log to go removes it.
    if (logs.empty())
        sharedHook = SetWindowsHookExA(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
    logs.push_back(this);
}

SentMessageLog::~SentMessageLog() {
    logs.erase(std::remove(logs.begin(), logs.end(), this), logs.end());
    if (logs.empty()) {
        UnhookWindowsHookEx(sharedHook);
        sharedHook = nullptr;
    }
}

LRESULT CALLBACK SentMessageLog::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        SentMessage message{sent->hwnd, sent->message, sent->wParam, sent->lParam};
        // Loops over a copy, because an observer that creates a log changes the list during the
        // loop.
        for (SentMessageLog* log : std::vector<SentMessageLog*>(logs)) {
            log->messages_.push_back(message);
            if (log->observer_)
                log->observer_(message);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<int> SentMessageLog::Commands() const {
    std::vector<int> commands;
    // A control's notification carries its window handle in LParam, so zero leaves menu and
    // accelerator commands. Posted commands do not appear, as WH_CALLWNDPROC sees only sent
    // messages.
    for (const SentMessage& message : messages_)
        if (message.Window == mainWindow.Window && message.Message == WM_COMMAND &&
            message.LParam == 0)
            commands.push_back(LOWORD(message.WParam));
    return commands;
}

int SentMessageLog::CountCommand(int number) const {
    std::vector<int> commands = Commands();
    return static_cast<int>(std::count(commands.begin(), commands.end(), number));
}

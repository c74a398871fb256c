// Whether the main window keeps answering while an exchange runs, and what each socket message
// added to the response, for the flood tests.
#pragma once
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

// Asks the window for WM_NULL from a thread of its own, every 50 ms, each time waiting at most
// five seconds, as the system does before it calls a window not responding. (How long one
// message may hold the thread is measured without the clock, by what it reads.)
class ResponsivenessWatch {
  public:
    explicit ResponsivenessWatch(HWND window) : window_(window), thread_([this] { Run(); }) {}
    ~ResponsivenessWatch() { Stop(); }
    // Answers the question the watch may be waiting on while it ends: the window's thread is
    // this one, and a join alone would leave that question unanswered.
    void Stop() {
        stop_ = true;
        while (!finished_) {
            MSG message;
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        }
        if (thread_.joinable())
            thread_.join();
    }
    size_t Answered() const { return answered_; }
    size_t Unanswered() const { return unanswered_; }
    DWORD LongestMs() const { return longest_; }

  private:
    void Run() {
        while (!stop_) {
            DWORD start = GetTickCount();
            DWORD_PTR result = 0;
            if (SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result))
                ++answered_;
            else
                ++unanswered_;
            longest_ = std::max<DWORD>(longest_, GetTickCount() - start);
            Sleep(50);
        }
        finished_ = true;
    }
    HWND window_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<size_t> answered_{0};
    std::atomic<size_t> unanswered_{0};
    std::atomic<DWORD> longest_{0};
    std::thread thread_;
};

// What the socket's messages added to the response while an exchange ran: the most one message
// added, and how many messages added anything.
struct ReadRounds {
    size_t Largest = 0;
    size_t Count = 0;
};

// Processes messages one at a time until no exchange is under way, measuring each one's reading.
bool PumpCountingReads(ReadRounds& rounds, DWORD timeoutMs);

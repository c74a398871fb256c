// The real main window in the test process, the loopback test server and the helpers the feed
// and engine tests share.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "support/message_boxes.h"
#include "support/test_server.h"

inline constexpr char TestEmail[] = "ann@example.org";
inline constexpr char TestSerial[] = "12345678";

class ExchangeFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Records an activist (registry and CurrentActivist) before the window opens; email nullptr
    // or "": no current activist.
    void RecordActivist(const char* email, const char* state, const char* zip5);
    // Opens the main window (hidden in the tray when an activist is recorded, as at log-on) and
    // stops the start-up timers, so that nothing but the test starts an exchange.
    void OpenWindow();
    void StartServer();
    TestServer& Server() { return *server_; }

    // Sends the menu's refresh and processes messages until the exchange is over.
    bool RefreshFromMenu();
    // Processes messages until no exchange is under way.
    bool WaitIdle(DWORD timeoutMs = 10000);
    // Scripts answer, refreshes from the menu and waits for the end of the exchange.
    bool RefreshWith(ServerAnswer answer);
    bool RefreshWithFeed(const std::string& feedBody);

    void RecordVote(const char* email, const char* code);
    void ShowWindowNormally();
    void HideWindowToTray();

    HMENU ActionsMenu() const;
    std::string ItemLabel(int position) const;
    bool ItemGrayed(int position) const;

    MessageBoxWatcher boxes;

  private:
    std::unique_ptr<TestServer> server_;
};

/*
 * Drives the main window through feed exchanges inside the test process. A test records an
 * activist first, then opens the window, then starts the server: the refresh helpers send commands
 * to the window and use the server object, so both must exist by then. Control passes from
 * RefreshWithFeed through RefreshWith, which scripts the answer, to RefreshFromMenu and WaitIdle,
 * which processes messages until ExchangeKind is idle. The window and the helpers share the
 * program's global state.
 */
#include "exchange/exchange_fixture.h"

#include <string>

#include "exchange/exchange_engine.h"
#include "model/activist.h"
#include "platform/command_ids.h"
#include "platform/registry.h"
#include "shell/main_window.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/commands.h"
#include "support/window_driver.h"

void ExchangeFixture::SetUp() {
    // The wait after a resume is 15 s in the program.
    exchange.ResumeWait = 300;
    // The feed request carries this serial, so a fixed value lets a test compare the request text
    // as a whole.
    CopyText(startup.InstallSerial, TestSerial);
}

void ExchangeFixture::TearDown() {
    if (mainWindow.Window)
        DestroyWindow(mainWindow.Window);
    PumpMessages(50);
}

void ExchangeFixture::RecordActivist(const char* email, const char* state, const char* zip5) {
    Activist& current = contacts.CurrentActivist;
    CopyText(current.email, email);
    CopyText(current.state, state);
    CopyText(current.zip5, zip5);
    // CurrentActivist is filled by now, so a caller without an address still sets state and ZIP
    // there while the registry stays untouched.
    if (!email || !*email)
        return;
    ASSERT_EQ(WriteUserValue(ActivistsKeyPath, nullptr, "last", email), 0);
    const char* values[][2] = {{"hon", "1"},          {"first", "Ann"}, {"last", "Lee"},
                               {"addr", "1 Main St"}, {"apt", ""},      {"city", "Arlington"},
                               {"state", state},      {"zip5", zip5},   {"phone", ""}};
    for (const auto& value : values)
        ASSERT_EQ(WriteUserValue(RecordPrefix, email, value[0], value[1]), 0);
}

void ExchangeFixture::OpenWindow() {
    ASSERT_NE(OpenMainWindow(GetModuleHandleA(nullptr)), nullptr);
    KillTimer(mainWindow.Window, timer::TimerWelcome);
    KillTimer(mainWindow.Window, timer::TimerFirstRefresh);
}

void ExchangeFixture::StartServer() {
    server_ = std::make_unique<TestServer>();
    ASSERT_TRUE(server_->Listening());
}

bool ExchangeFixture::WaitIdle(DWORD timeoutMs) {
    return PumpUntil([] { return exchange.ExchangeKind == ExchangeIdle; }, timeoutMs);
}

bool ExchangeFixture::RefreshFromMenu() {
    // The exchange must have begun when this returns; otherwise WaitIdle could take the idle state
    // before it for the end.
    SendCommand(command::CmdRefreshMenu);
    return WaitIdle();
}

bool ExchangeFixture::RefreshWith(ServerAnswer answer) {
    server_->Script(std::move(answer));
    return RefreshFromMenu();
}

bool ExchangeFixture::RefreshWithFeed(const std::string& feedBody) {
    return RefreshWith(RespondOk(feedBody));
}

void ExchangeFixture::RecordVote(const char* email, const char* code) {
    std::string suffix = std::string(email) + "\\subs";
    ASSERT_EQ(WriteUserValue(RecordPrefix, suffix.c_str(), code, "voted"), 0);
}

void ExchangeFixture::ShowWindowNormally() {
    ShowWindow(mainWindow.Window, SW_SHOWNORMAL);
    mainWindow.WindowHidden = 0;
}

void ExchangeFixture::HideWindowToTray() {
    ShowWindow(mainWindow.Window, SW_HIDE);
    mainWindow.WindowHidden = 1;
}

HMENU ExchangeFixture::ActionsMenu() const {
    return GetSubMenu(GetMenu(mainWindow.Window), 0);
}

std::string ExchangeFixture::ItemLabel(int position) const {
    return MenuItemText(ActionsMenu(), position);
}

bool ExchangeFixture::ItemGrayed(int position) const {
    // MFS_GRAYED has two bits set, so the result is compared with the whole mask and not just with
    // zero.
    return (MenuItemState(ActionsMenu(), position) & MFS_GRAYED) == MFS_GRAYED;
}

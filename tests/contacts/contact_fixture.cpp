/*
 * Brings the real main window to the contact page, fills its form and saves it the way a user
 * would. OpenContactPage must run first, because the other steps need the page's controls.
 * NewBoxes returns the message boxes shown since its last call and moves the shared mark forward,
 * so each box is reported once.
 */
#include "contacts/contact_fixture.h"

#include "model/installation.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "support/window_driver.h"

void ContactPageTest::OpenContactPage(bool firstRun) {
    // CreateDirectoryA makes a single level, so the parent comes first; a folder that already
    // exists is no problem.
    CreateDirectoryA("C:\\Program Files\\Narvel", nullptr);
    CreateDirectoryA(InstallFolder, nullptr);
    ASSERT_NE(OpenShownMainWindow(), nullptr);
    if (pages.PageMode != PageContacts)
        SendCommand(command::CmdSetupContacts);
    ASSERT_EQ(pages.PageMode, PageContacts);
    ASSERT_NE(Child(control::EmailBox), nullptr);
    // The first-run welcome boxes come 500 ms after the start; they are out of the way before
    // the test begins.
    if (mainWindow.FirstRunStage == 1)
        PumpUntil([&] { return boxes.Count() >= 2; }, 3000);
    if (!firstRun)
        mainWindow.FirstRunStage = 0;
    NewBoxes();
}

void ContactPageTest::FillForm(const std::string& address) {
    TypeInto(control::EmailBox, address);
    PressTab(control::EmailBox);
    TypeInto(control::FirstBox, "Ann");
    TypeInto(control::LastBox, "Lee");
    TypeInto(control::AddrBox, "1 Elm St");
    TypeInto(control::CityBox, "Oakland");
    TypeInto(control::ZipBox, "94601");
    SendMessageA(Child(control::StateBox), CB_SETCURSEL, 5, 0); // "CA"
}

std::vector<std::string> ContactPageTest::Save(const std::string& address) {
    FillForm(address);
    // Drops boxes raised while filling, so that the result holds only what the button caused.
    NewBoxes();
    PressButton(control::AddUpdateButton);
    return NewBoxes();
}

std::vector<std::string> ContactPageTest::NewBoxes() {
    std::vector<std::string> all = boxes.Texts();
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seen), all.end());
    seen = all.size();
    return fresh;
}

/*
 * Takes the contact page in its first-run state through one save and follows FirstRunStage from 1
 * to 2 to 0 while a test server supplies the feed. The save leaves the stage at 2; the action page
 * and the two welcome boxes come only as messages are pumped afterwards. A second save at the end
 * shows that the first-run steps are not repeated.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/long_texts.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "contacts/contact_fixture.h"
#include "support/expected_messages.h"
#include "support/feed_builder.h"
#include "support/test_server.h"
#include "support/window_driver.h"

// A new user: the contact page, the first contact stored, the first feed fetched, and the
// first action page with the last two welcome boxes.
TEST_F(ContactPageTest, TheFirstContactFetchesTheFirstFeedAndEndsTheWelcome) {
    TestServer server;
    ASSERT_TRUE(server.Listening());
    server.Script(RespondOk(EncodeTestFeed(ActionsFeed(2))));
    OpenContactPage(true);
    ASSERT_EQ(mainWindow.FirstRunStage, 1);

    std::vector<std::string> saved = Save("new@example.com");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], std::string("Contact information for new@example.com has been updated.") +
                            FirstRunText);
    // The two positions agree only if the long phrase starts where the short one does; with any
    // other wording the first search gives npos while the second still finds its match.
    EXPECT_EQ(saved[0].find("has been updated.\r\n\r\nIf this is your first time using the "
                            "program, it will now fetch the latest action pages for the "
                            "\"Current Priority Actions\" submenu."),
              saved[0].find("has been updated."));
    EXPECT_EQ(mainWindow.FirstRunStage, 2);

    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() >= seen + 2; }, 15000));
    EXPECT_EQ(NewBoxes(),
              (std::vector<std::string>{expected::FirstActionWelcome, expected::FirstActionEasy}));
    EXPECT_EQ(mainWindow.FirstRunStage, 0);
    EXPECT_EQ(pages.PageMode, PageAction);
    EXPECT_EQ(slots.SlotCount, 2);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_NE(server.LastRequest().find("?email=new@example.com&"), std::string::npos);
    EXPECT_EQ(SendMessageA(Child(control::ActivistList), LB_GETCOUNT, 0, 0), 1);

    // Later saves only refresh the menu.
    PumpUntil([] { return exchange.ExchangeKind == ExchangeIdle; }, 5000);
    SendCommand(command::CmdSetupContacts);
    NewBoxes();
    TypeInto(control::CityBox, "Berkeley");
    PressButton(control::AddUpdateButton);
    EXPECT_EQ(NewBoxes(), std::vector<std::string>{
                              "Contact information for new@example.com has been updated."});
    // Still the single request of the first save, so the second one sent nothing to the server.
    EXPECT_EQ(server.RequestCount(), 1u);
}

#include <gtest/gtest.h>

#include "campaign/campaign.h"
#include "test_server.h"

namespace voxserver {
namespace {

TEST(CampaignFile, DemoHasSixActionsAndAMessageWithKnownRecipients) {
    CampaignFile demo = DemoCampaign();
    int actions = 0, messages = 0;
    for (const CampaignItem& item : demo.items) {
        // A comparison adds 1 when true and 0 when false, so one pass counts both kinds.
        actions += item.kind == ItemKind::Action;
        messages += item.kind == ItemKind::Message;
        for (const RecipientEntry& entry : item.recipients) {
            if (entry.IsRole()) {
                continue; // the voter's own offices, from the imported directory
            }
            // A fixed entry must point at a recipient that the same demo file defines; the search
            // is by code, since captions may differ from the recipient's name.
            bool known = false;
            for (const Recipient& recipient : demo.recipients) {
                known = known || recipient.code == entry.code;
            }
            EXPECT_TRUE(known) << item.name << " names " << entry.code;
        }
    }
    EXPECT_EQ(actions, 6);
    EXPECT_EQ(messages, 1);
    const CampaignItem& first = demo.items[0];
    EXPECT_EQ(first.name, "water26");
    // This is an ASSERT because the lines below index entries 0 and 3, which would be out of range
    // in a shorter list.
    ASSERT_EQ(first.recipients.size(), 4u);
    EXPECT_EQ(first.recipients[0].caption, "Senator Jane Roe");
    EXPECT_EQ(first.recipients[0].code, "sen1");
    EXPECT_TRUE(first.recipients[0].checked);
    EXPECT_FALSE(first.recipients[3].checked);
    // Continuation lines join with a blank.
    EXPECT_NE(first.text.find("expires this year."), std::string::npos);
}

TEST(CampaignFile, LineBreakEscapeBecomesCrLf) {
    CampaignFile file;
    std::string error;
    // In this literal \\n puts a backslash and the letter n into the file's text, while \n ends a
    // line of the file. The value therefore stays on one line, and the parser turns the two
    // characters into CR LF.
    ASSERT_TRUE(ParseCampaignFile("[message m]\ntitle = T\ntext = one\\ntwo\n", file, error))
        << error;
    EXPECT_EQ(file.items[0].text, "one\r\ntwo");
    // The section is named m, yet the code is the directive word: a message is not known by its
    // own name.
    EXPECT_EQ(file.items[0].Code(), "message");
}

TEST(CampaignFile, RejectsWhatTheProgramCannotTake) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"[action a]\ntitle = T\nrecipient = Sen~s1\n", "entry without a state"},
        {"[action a]\ntitle = T\nrecipient = Sen~s1~2\n", "state other than 0 or 1"},
        {"[action a]\ntitle = T\nrecipient = 0 Sen~s1~1\n", "caption beginning with 0"},
        {"[action a]\ntitle = T\nrecipient = Sen~email~1\n", "code that is a form field"},
        {"[action a]\ntitle = T\nrecipient = Sen~s 1~1\n", "code with a blank"},
        {"[action sixteen_chars_ab]\ntitle = T\n", "question code over 15 characters"},
        {"[action message]\ntitle = T\n", "directive word as an action code"},
        {"[action a]\ntitle =\n", "empty title"},
        {"[action a]\ntitle = T\nlink = ftp://x\n", "link that is not a web address"},
        {"[weblink w]\ntitle = T\n", "web link without its link"},
        {"[message m]\ntitle = T\nrecipient = Sen~s1~1\n", "recipient on a directive"},
        {"[action a]\ntitle = T\ncolour = red\n", "unknown key"},
        {"[poll a]\ntitle = T\n", "unknown section"},
        {"title = T\n", "value outside a section"},
        {"[action a]\ntitle = T\n[action a]\ntitle = U\n", "name used twice"},
        {"[recipient s1]\nname = Sen\naddress = Not@Valid\n", "recipient address"},
        {"[action a]\ntitle = T\nrecipient = A~s1~1\nrecipient = B~s1~1\n", "code repeated"},
    };
    // Each case gets a fresh error string, so a reason left by an earlier case cannot satisfy the
    // second check.
    for (const auto& c : cases) {
        CampaignFile file;
        std::string error;
        EXPECT_FALSE(ParseCampaignFile(c.text, file, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(CampaignFile, ErrorsNameTheLine) {
    CampaignFile file;
    std::string error;
    EXPECT_FALSE(ParseCampaignFile("# c\n[action a]\ntitle = T\nbad line\n", file, error));
    // rfind with position 0 matches only at the start of the text. The comment line counts too,
    // which makes the bad line number 4.
    EXPECT_EQ(error.rfind("line 4:", 0), 0u) << error;
}

TEST(CampaignFile, LongTextsAreRefusedAtTheProgramsWidths) {
    CampaignItem item;
    item.name = "a";
    // Title and text start exactly at their limits, which must pass. Each is then made one
    // character too long and cut back, so that a refusal has a single cause.
    item.title = std::string(TitleMax, 't');
    item.text = std::string(TextMax, 'x');
    std::string error;
    EXPECT_TRUE(ValidateItem(item, nullptr, error)) << error;
    item.title += "t";
    EXPECT_FALSE(ValidateItem(item, nullptr, error));
    item.title.pop_back();
    item.text += "x";
    EXPECT_FALSE(ValidateItem(item, nullptr, error));
    item.text.pop_back();
    item.recipients.push_back({std::string(121, 'c'), "code", true}); // 121 + "~code~1" > 127
    EXPECT_FALSE(ValidateItem(item, nullptr, error));
}

} // namespace
} // namespace voxserver

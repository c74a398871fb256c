/*
 * Follows the comments from the edit box to notes.CommentsText, to the slot's memory and to a
 * saved file. The text is trimmed and stored when the box loses the focus, so a test gives the box
 * the focus and then moves it to the friends box before it saves. The answer to the file dialog is
 * set up before the save command, because the command itself runs the dialog. An empty answer
 * accepts the name the dialog proposes, which is how the tests see the default folder and file
 * name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/action_fixture.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "window/commands.h"
#include "contacts/page_driver.h"
#include "support/window_driver.h"

namespace {
using Boxes = std::vector<std::string>;
// The activist's folder lies in the install folder and is named by the address.
constexpr char VoterFolder[] = "C:\\Program Files\\Narvel\\Voxtally\\voter@example.com";

std::string CommentsShown() {
    return WindowText(Child(control::CommentsBox));
}
// The comments box is left for the friends box.
void LeaveComments() {
    // Leaving works only if the comments box has the focus at this moment; if it does not, the box
    // sends no notice of losing it and its text is not taken over.
    SetFocus(Child(control::FriendsBox));
}
} // namespace

class CommentsTest : public ActionPageTest {};

TEST_F(CommentsTest, CommentsAreTrimmedWhenTheBoxIsLeft) {
    OpenActionPage();
    SetFocus(Child(control::CommentsBox));
    // Blanks, tabs and line breaks go at both ends, while the line break between the two lines
    // stays.
    SetWindowTextA(Child(control::CommentsBox), "\r\n\r\n  Two lines,\r\nkept inside.  \t\r\n");
    LeaveComments();
    EXPECT_STREQ(notes.CommentsText, "Two lines,\r\nkept inside.");
    EXPECT_EQ(CommentsShown(), "Two lines,\r\nkept inside.");
}

TEST_F(CommentsTest, ACommentOfTheFullLengthIsSavedWhole) {
    OpenActionPage();
    std::string full(4999, 'x');
    // The two ends are marked, so that a character lost or shifted at either end shows in the
    // comparison with the file.
    full[0] = 'A';
    full[4998] = 'Z';
    SetFocus(Child(control::CommentsBox));
    SetWindowTextA(Child(control::CommentsBox), full.c_str());
    // The box's limit of 4999 holds for typed characters but not for SetWindowTextA, so the limit
    // is tried by typing.
    TypeChars(Child(control::CommentsBox), "more"); // the box takes no more
    LeaveComments();
    ASSERT_EQ(strlen(notes.CommentsText), 4999u);

    std::string proposed;
    AnswerFileDialog("C:\\saved comments.txt", &proposed);
    SendCommand(command::CmdSaveComments);
    EXPECT_TRUE(FileDialogAnswered());
    EXPECT_EQ(ReadFileText("C:\\saved comments.txt"), notes.CommentsText);
    EXPECT_EQ(NewBoxes(), Boxes{});
}

TEST_F(CommentsTest, TheProposedNameIsTheTitleInTheActivistsFolder) {
    OpenActionPage();
    // The title is changed in the slot, so the slot has to be chosen again for the page to take it
    // up.
    CopyText(slots.Slot[0].Title, "Vote #2: Yes/No?");
    ChooseSlot(0);
    UpdateWindow(mainWindow.Window); // paints the title
    SetWindowTextA(Child(control::CommentsBox), "Saved in the folder.");
    SetFocus(Child(control::CommentsBox));
    LeaveComments();
    std::string proposed;
    AnswerFileDialog("", &proposed); // saves under the name proposed
    SendCommand(command::CmdSaveComments);
    EXPECT_TRUE(FileDialogAnswered());
    // The characters '#', ':', '/' and '?' are dropped and the blanks stay: "Vote #2: Yes/No?"
    // becomes "Vote 2 YesNo", and ".txt" is added.
    EXPECT_NE(proposed.find("Vote 2 YesNo.txt"), std::string::npos) << proposed;
    EXPECT_EQ(std::string(notes.SaveFileName), std::string(VoterFolder) + "\\Vote 2 YesNo.txt");
    EXPECT_EQ(ReadFileText(std::string(VoterFolder) + "\\Vote 2 YesNo.txt"),
              "Saved in the folder.");
}

TEST_F(CommentsTest, BeforeAnyFeedTheSaveDialogProposesNoName) {
    SeedRecord(Voter);
    OpenShownMainWindow();
    SendCommand(command::CmdActionPage);
    ASSERT_EQ(slots.SlotCount, 0);
    // A start value that is not empty, so that the empty string at the end can only have come from
    // the dialog.
    std::string proposed = "<unseen>";
    // The last argument cancels the dialog; there is no name to save under.
    AnswerFileDialog("", &proposed, true);
    SendCommand(command::CmdSaveComments);
    EXPECT_TRUE(FileDialogAnswered());
    EXPECT_EQ(proposed, "");
}

// An address left unchecked in the contact form never becomes part of the save folder.
TEST_F(CommentsTest, AnUncheckedAddressSavesInTheInstallFolderItself) {
    OpenActionPage();
    SendCommand(command::CmdSetupContacts);
    // Joined to the install folder, this text would lead out of Voxtally to a folder "escape"
    // beside it, the one looked for below.
    TypeInto(control::EmailBox, "..\\escape");
    PressTab(control::EmailBox);
    ASSERT_EQ(NewBoxes(), Boxes{"Email format error."});
    // The refused address remains the current activist's, so the save that follows really has to
    // deal with it.
    ASSERT_STREQ(contacts.CurrentActivist.email, "..\\escape");
    std::string proposed;
    AnswerFileDialog("", &proposed);
    SendCommand(command::CmdSaveComments);
    EXPECT_TRUE(FileDialogAnswered());
    EXPECT_EQ(GetFileAttributesA("C:\\Program Files\\Narvel\\escape"), INVALID_FILE_ATTRIBUTES);
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_STREQ(current, "C:\\Program Files\\Narvel\\Voxtally");
    EXPECT_EQ(std::string(notes.SaveFileName).rfind("C:\\Program Files\\Narvel\\Voxtally\\", 0), 0u)
        << notes.SaveFileName;
    EXPECT_EQ(std::string(notes.SaveFileName).find("escape"), std::string::npos);
}

TEST_F(CommentsTest, SavingFromAnInformationPageIsRefused) {
    OpenActionPage();
    SendCommand(command::CmdForwardPage);
    ASSERT_EQ(pages.PageMode, PageInfo);
    // No dialog answer is set up, because the command is expected to end in a box before any
    // dialog opens.
    SendCommand(command::CmdSaveComments);
    EXPECT_EQ(NewBoxes(), Boxes{"Please select the action for the comments you want to save "
                                "from the \"Current Priority Actions\" pulldown menu."});
}

TEST_F(CommentsTest, ChoosingAnActionAfterAnInformationPageAllowsTheSave) {
    // The information page's kind does not outlive it.
    OpenActionPage();
    SendCommand(command::CmdTerms);
    ASSERT_EQ(pages.InfoKind, InfoTerms);
    // Choosing the action must restore the action page after the terms, since the save is refused
    // from an information page.
    ChooseSlot(0);
    ASSERT_EQ(pages.PageMode, PageAction);
    SetWindowTextA(Child(control::CommentsBox), "After reading the terms.");
    SetFocus(Child(control::CommentsBox));
    LeaveComments();
    AnswerFileDialog("C:\\after terms.txt", nullptr);
    SendCommand(command::CmdSaveComments);
    EXPECT_TRUE(FileDialogAnswered());
    EXPECT_EQ(NewBoxes(), Boxes{});
    EXPECT_EQ(ReadFileText("C:\\after terms.txt"), "After reading the terms.");
}

TEST_F(CommentsTest, ClearCommentsEmptiesTheBoxAndTheSlotOnlyOnTheActionPage) {
    OpenActionPage(1);
    TypeInto(control::CommentsBox, "To be cleared.");
    ChooseSlot(1); // kept in the slot's memory
    ASSERT_STREQ(slotMemory.SlotComments[1], "To be cleared.");
    SendCommand(command::CmdClearComments);
    EXPECT_EQ(CommentsShown(), "");
    EXPECT_STREQ(slotMemory.SlotComments[1], "");

    // Written to the slot's memory alone while the box on screen is still empty. The last check
    // thus also requires that going to the contact page does not store the empty box over it.
    CopyText(slotMemory.SlotComments[1], "Kept.");
    SendCommand(command::CmdSetupContacts);
    SendCommand(command::CmdClearComments);
    EXPECT_STREQ(slotMemory.SlotComments[1], "Kept.");
}

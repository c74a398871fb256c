/*
 * Follows the friends list from the edit box, a text file or an address book to notes.FriendsList.
 * Leaving the box, or loading a file, picks the addresses out of the text, puts them in lower
 * case, sorts them, drops repeats and ends each with a line break; the box and the stored list
 * then agree. A load merges with what is already there, and a load that is cancelled or refused
 * must leave the list as it was. The tests set up the dialog's answer before the command, which
 * runs the dialog itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions/action_fixture.h"
#include "platform/command_ids.h"
#include "state/program_state.h"
#include "window/commands.h"
#include "contacts/page_driver.h"
#include "support/window_driver.h"

namespace {
using Boxes = std::vector<std::string>;

std::string FriendsShown() {
    return WindowText(Child(control::FriendsBox));
}
std::string FriendsStored() {
    return notes.FriendsList ? std::string(notes.FriendsList.data()) : "<none>";
}
// Text pasted into the friends box, which is then left for the comments box.
void PasteFriends(const char* text) {
    // The box needs the focus first, because the text is worked on when the focus moves on to the
    // comments box.
    SetFocus(Child(control::FriendsBox));
    SetWindowTextA(Child(control::FriendsBox), text);
    SetFocus(Child(control::CommentsBox));
}
// Puts a zero byte after each character, which is little-endian UTF-16 for plain ASCII text and
// for nothing beyond it.
std::string Utf16(const std::string& text) {
    std::string wide;
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}
// A file of size bytes that holds no data: it takes no room on disk where the filesystem can
// leave holes.
bool MakeSparseFile(const char* path, LONGLONG size) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // A 64-bit position, since the sizes asked for reach 4 GiB and do not fit in a signed 32-bit
    // offset.
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moving the end of the file sets its size without writing data. The handle is closed whether
    // or not this succeeds.
    bool made = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return made;
}
} // namespace

class FriendsTest : public ActionPageTest {};

TEST_F(FriendsTest, TheBoxBecomesASortedListOfAddressesOnceEach) {
    OpenActionPage();
    PasteFriends("B@C.d, <a@b.c>\r\nJo Ann <b@c.d>; no address");
    EXPECT_EQ(FriendsShown(), "a@b.c\r\nb@c.d\r\n");
    EXPECT_EQ(FriendsStored(), "a@b.c\r\nb@c.d\r\n");
    // The size counts the terminating null: two entries of 7 characters and 1 make 15.
    EXPECT_EQ(notes.FriendsList.size(), sizeof "a@b.c\r\nb@c.d\r\n");

    // The list follows to the next page; a box emptied by hand stores none.
    ChooseSlot(1);
    EXPECT_EQ(FriendsShown(), "a@b.c\r\nb@c.d\r\n");
    PasteFriends("");
    EXPECT_FALSE(notes.FriendsList);
    ChooseSlot(2);
    EXPECT_EQ(FriendsShown(), "");

    PasteFriends("no address at all");
    // Text without an address leaves an empty list, unlike the emptied box above, which leaves no
    // list at all.
    EXPECT_EQ(FriendsStored(), "");
    EXPECT_EQ(FriendsShown(), "");
    EXPECT_EQ(NewBoxes(), Boxes{});
}

TEST_F(FriendsTest, ACsvFileChosenInTheDialogMergesIntoTheBox) {
    OpenActionPage();
    PasteFriends("zed@example.org, Al@X.org");
    WriteFileBytes("C:\\friends.csv", "name,email,phone\r\n\"Jo\",\"JO@Example.com\",555\r\n"
                                      "\"Al\",\"al@x.org\",\"1\"\r\nBea,\"bea@y.net\"");
    AnswerFileDialog("C:\\friends.csv");
    SendCommand(command::CmdLoadFriendsFile);
    EXPECT_TRUE(FileDialogAnswered());
    EXPECT_EQ(FriendsShown(), "al@x.org\r\nbea@y.net\r\njo@example.com\r\nzed@example.org\r\n");
    EXPECT_EQ(FriendsStored(), FriendsShown());
    EXPECT_STREQ(mainWindow.FileName, "C:\\friends.csv");
    EXPECT_EQ(NewBoxes(), Boxes{});
}

TEST_F(FriendsTest, ACancelledDialogChangesNothing) {
    OpenActionPage();
    PasteFriends("a@b.c");
    // The last argument cancels the dialog, so no file is read.
    AnswerFileDialog("", nullptr, true);
    SendCommand(command::CmdLoadFriendsFile);
    EXPECT_TRUE(FileDialogAnswered());
    EXPECT_EQ(FriendsStored(), "a@b.c\r\n");
}

TEST_F(FriendsTest, AnAddressBookOfSixteenBitTextIsImported) {
    // Two addresses in 16-bit text with other bytes before and between them, then one in eight-bit
    // text. The lengths are given because a zero byte would otherwise end the literal early.
    std::string book = std::string("\x9c\xcb\x81\x00\x07\x00\x00\x00", 8) +
                       Utf16("Friend One <Friend@Wab.org>") + std::string(6, '\0') +
                       Utf16("other@wab.org") + std::string("\x01\x02", 2) + "plain@eight.bit";
    WriteFileBytes("C:\\book.wab", book);
    SetUserValue("Software\\Microsoft\\WAB\\WAB4\\Wab File Name", nullptr, "C:\\book.wab");
    OpenActionPage();
    std::string proposed;
    AnswerFileDialog("", &proposed); // the address book's own file, as the registry names it
    SendCommand(command::CmdImportAddressBook);
    EXPECT_TRUE(FileDialogAnswered());
    EXPECT_NE(proposed.find("book.wab"), std::string::npos) << proposed;
    EXPECT_EQ(FriendsShown(), "friend@wab.org\r\nother@wab.org\r\n");
}

TEST_F(FriendsTest, ALoadFromAnotherPageMergesWithTheStoredList) {
    OpenActionPage();
    PasteFriends("kept@example.org");
    // The friends box is not on this page, so the load has to merge with the stored list; the box
    // shows the result when the action page returns.
    SendCommand(command::CmdSetupContacts);
    WriteFileBytes("C:\\more.txt", "new@example.org");
    AnswerFileDialog("C:\\more.txt");
    SendCommand(command::CmdLoadFriendsFile);
    EXPECT_EQ(FriendsStored(), "kept@example.org\r\nnew@example.org\r\n");
    ChooseSlot(0);
    EXPECT_EQ(FriendsShown(), "kept@example.org\r\nnew@example.org\r\n");
}

TEST_F(FriendsTest, AFileOfFourGibibytesIsRefused) {
    DWORD start = GetTickCount();
    // The size is 2 to the power 32, so its low 32 bits are all zero. Code that looked at the low
    // half alone would take the file for an empty one.
    ASSERT_TRUE(MakeSparseFile("C:\\huge.txt", 0x100000000LL));
    DWORD onDisk = GetCompressedFileSizeA("C:\\huge.txt", nullptr);
    // Wine makes the file with a hole at once; where the filesystem cannot, this records it.
    DWORD elapsed = GetTickCount() - start;
    RecordProperty("sparse_file_ms", static_cast<int>(elapsed));
    RecordProperty("sparse_file_bytes_on_disk", static_cast<int>(onDisk));
    printf("4 GiB file made in %lu ms, %lu bytes on disk\n", elapsed, onDisk);
    OpenActionPage();
    PasteFriends("a@b.c");
    AnswerFileDialog("C:\\huge.txt");
    SendCommand(command::CmdLoadFriendsFile);
    EXPECT_EQ(NewBoxes(), Boxes{"File too large to input."});
    EXPECT_EQ(FriendsStored(), "a@b.c\r\n");
    EXPECT_EQ(FriendsShown(), "a@b.c\r\n");
}

TEST_F(FriendsTest, AFileThatDoesNotFitInMemoryIsRefusedAndTheListKept) {
    // This size still fits in 32 bits, so the file passes the limit tested above and the load
    // fails only when it asks for the memory.
    ASSERT_TRUE(MakeSparseFile("C:\\large.txt", 0xC0000000LL)); // 3 GiB
    OpenActionPage();
    PasteFriends("a@b.c");
    AnswerFileDialog("C:\\large.txt");
    SendCommand(command::CmdLoadFriendsFile);
    EXPECT_EQ(NewBoxes(),
              Boxes{"Not enough memory to input this file.  Your friends list is unchanged."});
    EXPECT_EQ(FriendsStored(), "a@b.c\r\n");
}

TEST_F(FriendsTest, ClearFriendsEmptiesTheBoxAndTheList) {
    OpenActionPage();
    PasteFriends("a@b.c");
    SendCommand(command::CmdClearFriends);
    EXPECT_EQ(FriendsShown(), "");
    EXPECT_FALSE(notes.FriendsList);
    // The list is filled again, because the first clear removed it and the second has to have
    // something to remove.
    PasteFriends("a@b.c");
    SendCommand(command::CmdSetupContacts);
    SendCommand(command::CmdClearFriends); // from any page
    EXPECT_FALSE(notes.FriendsList);
}

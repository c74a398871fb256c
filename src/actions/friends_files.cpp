#include "actions/friends_files.h"

#include <windows.h>
#include <commdlg.h>

#include <cstdint>
#include <cstring>

#include "actions/comments_friends.h"
#include "model/activist.h"
#include "model/installation.h"
#include "platform/command_ids.h"
#include "platform/handle_owners.h"
#include "platform/messages.h"
#include "platform/system_library.h"
#include "state/program_state.h"
#include "text/bounded_text.h"
#include "text/friends_text.h"
#include "text/text_routines.h"
#include "text/web_text.h"
#include "window/tray.h"

namespace {

namespace text {
constexpr char TooLarge[] = "File too large to input.";
constexpr char NoRoom[] = "Not enough memory to input this file.  Your friends list is unchanged.";
constexpr char SelectAction[] = "Please select the action for the comments you want to save "
                                "from the \"Current Priority Actions\" pulldown menu.";
} // namespace text

// Filter pairs: display text, pattern; the list ends with an empty pair.
constexpr char FriendsFilter[] = "Text Files\0*.txt\0CSV files\0*.csv*\0";
constexpr char AddressBookFilter[] = "WAB Files\0*.wab\0";
constexpr char CommentsFilter[] = "Text Files\0*.txt\0";
constexpr char AddressBookKey[] = "Software\\Microsoft\\WAB\\WAB4\\Wab File Name";

// Friends' texts this large do not fit beside the copies that cleaning them takes in a 32-bit
// process; they are refused before anything is read.
constexpr uint64_t FriendsInputLimit = 0x10000000; // 256 MiB

enum class FriendsMode { Text, AddressBook };

// The shared dialog record with this command's filter and file-name buffer.
OPENFILENAMEA DialogRecord(const char* filter, char* fileName) {
    OPENFILENAMEA record = mainWindow.FileDialogTemplate;
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400;
    record.hwndOwner = mainWindow.Window;
    record.hInstance = mainWindow.Instance;
    if (record.Flags == 0)
        record.Flags =
            OFN_EXPLORER | OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    record.lpstrFilter = filter;
    record.nFilterIndex = 1;
    record.lpstrFile = fileName;
    record.nMaxFile = FileNameSize;
    return record;
}

// The file dialogs, from comdlg32 loaded on the first one; a missing DLL counts as a cancel.
BOOL ChooseFileToOpen(OPENFILENAMEA& record) {
    auto open = CommonDialogs().Find<decltype(GetOpenFileNameA)>("GetOpenFileNameA");
    return open ? open(&record) : FALSE;
}

BOOL ChooseFileToSave(OPENFILENAMEA& record) {
    auto save = CommonDialogs().Find<decltype(GetSaveFileNameA)>("GetSaveFileNameA");
    return save ? save(&record) : FALSE;
}

// Puts the friends present into a new block with room for CR LF and the file behind them: the
// box's text, or the stored list when no action page is on screen (so that loading a file
// from another page merges too). False when the whole would not fit in memory.
bool TakePresentFriends(GlobalBlock& block, size_t& length, uint64_t fileSize) {
    HWND box = FriendsBoxWindow();
    size_t present = 0;
    if (box)
        present = static_cast<size_t>(GetWindowTextLengthA(box));
    else if (notes.FriendsList)
        present = strlen(notes.FriendsList.data());
    uint64_t total = uint64_t{present} + 2 + fileSize + 1;
    if (total > FriendsInputLimit || !block.Allocate(static_cast<size_t>(total)))
        return false;
    if (box)
        present =
            static_cast<size_t>(GetWindowTextA(box, block.data(), static_cast<int>(present) + 1));
    else if (notes.FriendsList)
        memcpy(block.data(), notes.FriendsList.data(), present);
    memcpy(block.data() + present, "\r\n", 2);
    length = present + 2;
    return true;
}

// Reads up to size bytes of the file into destination; returns the bytes read.
size_t ReadWhole(HANDLE file, char* destination, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD piece = static_cast<DWORD>(size - done > 0x100000 ? 0x100000 : size - done);
        DWORD read = 0;
        if (!ReadFile(file, destination + done, piece, &read, nullptr) || read == 0)
            break;
        done += read;
    }
    return done;
}

void LoadFriends(FriendsMode mode) {
    OPENFILENAMEA record = DialogRecord(
        mode == FriendsMode::AddressBook ? AddressBookFilter : FriendsFilter, mainWindow.FileName);
    BOOL chosen = ChooseFileToOpen(record);
    DrawMenuBar(mainWindow.Window);
    if (!chosen)
        return;
    FileOwner file(CreateFileA(mainWindow.FileName, GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (file && !GetFileSizeEx(file.get(), &size))
        size.QuadPart = 0;
    if (static_cast<uint64_t>(size.QuadPart) >> 32) {
        ShowMessage(text::TooLarge);
        return;
    }
    GlobalBlock input;
    size_t length = 0;
    if (!TakePresentFriends(input, length, static_cast<uint64_t>(size.QuadPart))) {
        ShowMessage(text::NoRoom);
        return;
    }
    if (file) {
        char* fileText = input.data() + length;
        size_t read = ReadWhole(file.get(), fileText, static_cast<size_t>(size.QuadPart));
        if (mode == FriendsMode::AddressBook)
            read = KeepEvenBytes(fileText, read);
        fileText[read] = '\0';
    }
    if (!ReplaceFriendsList(input.data())) {
        ShowMessage(text::NoRoom);
        return;
    }
    if (pages.PageMode == PageAction)
        SetDlgItemTextA(mainWindow.Window, control::FriendsBox, notes.FriendsList.data());
}

// The address book's own file name, when it names one.
void TakeAddressBookName() {
    // Only read, so never created.
    KeyOwner key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, AddressBookKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return;
    char name[FileNameSize + 1] = {};
    DWORD type = 0, size = FileNameSize;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(name),
                         &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return;
    name[size < FileNameSize ? size : FileNameSize - 1] = '\0';
    CopyText(mainWindow.FileName, name);
}

// The folder of the current activist's comments: the install folder, and in it the activist's
// own when the address is a checked one.
void ActivistFolder(char (&folder)[sizeof InstallFolder + 1 + ActivistFieldSize]) {
    const char* address = contacts.CurrentActivist.email;
    if (CheckEmailFormat(address) == 0)
        FormatText(folder, "%s\\%s", InstallFolder, address);
    else
        CopyText(folder, InstallFolder);
}

// folder\title.txt, the title cut so that the whole name fits the dialog's buffer.
void ProposeFileName(const char* folder) {
    notes.SaveFileName[0] = '\0';
    if (slots.SlotCount <= 0)
        return;
    char title[sizeof pages.PageTitle];
    char source[sizeof pages.PageTitle];
    CopyText(source, pages.PageTitle);
    KeepAlnumSpace(title, source);
    constexpr size_t extension = sizeof ".txt" - 1;
    size_t fixed = strlen(folder) + 1 + extension;
    if (fixed >= FileNameSize)
        return;
    size_t room = FileNameSize - 1 - fixed;
    if (strlen(title) > room)
        title[room] = '\0';
    FormatText(notes.SaveFileName, "%s\\%s.txt", folder, title);
}

} // namespace

void CmdImportAddressBook(int /*command*/) {
    TakeAddressBookName();
    LoadFriends(FriendsMode::AddressBook);
}

void CmdLoadFriendsFile(int /*command*/) {
    RestartAutoHide();
    LoadFriends(FriendsMode::Text);
}

void CmdSaveComments(int /*command*/) {
    RestartAutoHide();
    if (pages.InfoKind != 0) {
        ShowMessage(text::SelectAction);
        return;
    }
    char folder[sizeof InstallFolder + 1 + ActivistFieldSize];
    ActivistFolder(folder);
    CreateDirectoryA(folder, nullptr);
    SetCurrentDirectoryA(folder);
    ProposeFileName(folder);
    OPENFILENAMEA record = DialogRecord(CommentsFilter, notes.SaveFileName);
    record.Flags &= ~static_cast<DWORD>(OFN_FILEMUSTEXIST);
    BOOL chosen = ChooseFileToSave(record);
    DrawMenuBar(mainWindow.Window);
    if (!chosen)
        return;
    FileOwner file(CreateFileA(notes.SaveFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    DWORD written = 0;
    WriteFile(file.get(), notes.CommentsText, static_cast<DWORD>(strlen(notes.CommentsText)),
              &written, nullptr);
}

/*
 * Keeps the stored comments and friends list in step with the two edit boxes of the action page.
 * When a box loses the focus, its text is read, cleaned, stored and written back, so the user sees
 * what a vote will carry. A new friends list is built in separate blocks and swapped in at the
 * end. The clear commands empty the box together with the state behind it.
 */
#include "actions/comments_friends.h"

#include <cstring>

#include "model/action_slots.h"
#include "platform/command_ids.h"
#include "platform/handle_owners.h"
#include "state/program_state.h"
#include "text/friends_text.h"
#include "text/text_routines.h"
#include "text/web_text.h"
#include "window/tray.h"

HWND FriendsBoxWindow() {
    if (pages.PageMode != PageAction)
        return nullptr;
    return GetDlgItem(mainWindow.Window, control::FriendsBox);
}

bool ReplaceFriendsList(const char* text) {
    size_t length = strlen(text);
    size_t candidates = CountAddressCandidates(text);
    // A capacity of 0 counts as failure. The second test keeps the line table's size from
    // wrapping: with 4-byte pointers it refuses 0x3FFFFFFF candidates or more.
    size_t capacity = NormalizedCapacity(length, candidates);
    if (capacity == 0 || candidates + 1 > SIZE_MAX / sizeof(char*))
        return false;
    GlobalBlock list, scratch, lineTable;
    if (!list.Allocate(capacity) || !scratch.Allocate(capacity) ||
        !lineTable.Allocate((candidates + 1) * sizeof(char*)))
        return false;
    memcpy(list.data(), text, length + 1);
    NormalizeAddressList(list.data(), scratch.data());
    SortUniqueLines(list.data(), scratch.data(), reinterpret_cast<char**>(lineTable.data()));
    // The working block has room for the worst case, so the result is copied into one of its exact
    // size. The swap comes last, so that no earlier return touches the stored list.
    GlobalBlock sized;
    size_t result = strlen(list.data());
    if (!sized.Allocate(result + 1))
        return false;
    memcpy(sized.data(), list.data(), result + 1);
    notes.FriendsList.Swap(sized);
    return true;
}

// A vote takes its comments from notes.CommentsText, not from the box, so typed text counts only
// once this has run.
void OnCommentsLostFocus(int /*controlId*/) {
    RestartAutoHide();
    HWND box = GetDlgItem(mainWindow.Window, control::CommentsBox);
    if (!box)
        return;
    // A result of 0 means an empty box or a failed read; both leave an empty string.
    if (GetWindowTextA(box, notes.CommentsText, CommentsSize) == 0)
        notes.CommentsText[0] = '\0';
    char scratch[CommentsSize];
    TrimBlanks(notes.CommentsText, scratch);
    SetWindowTextA(box, notes.CommentsText);
}

void OnFriendsLostFocus(int /*controlId*/) {
    RestartAutoHide();
    HWND box = GetDlgItem(mainWindow.Window, control::FriendsBox);
    if (!box)
        return;
    int length = GetWindowTextLengthA(box);
    // An emptied box drops the block itself, so that tests of notes.FriendsList see no list.
    if (length <= 0) {
        notes.FriendsList.Release();
        return;
    }
    GlobalBlock typed;
    if (!typed.Allocate(static_cast<size_t>(length) + 1))
        return;
    GetWindowTextA(box, typed.data(), length + 1);
    // On failure the box keeps what was typed while the stored list stays the earlier one.
    if (ReplaceFriendsList(typed.data()))
        SetWindowTextA(box, notes.FriendsList.data());
}

void CmdClearComments(int /*command*/) {
    if (pages.PageMode != PageAction)
        return;
    SetDlgItemTextA(mainWindow.Window, control::CommentsBox, "");
    // The slot's copy goes too, since a rebuilt page fills the box from it.
    if (slots.CurrentSlot >= 0 && slots.CurrentSlot < SlotTotal)
        slotMemory.SlotComments[slots.CurrentSlot][0] = '\0';
}

void CmdClearFriends(int /*command*/) {
    if (HWND box = FriendsBoxWindow())
        SetWindowTextA(box, "");
    notes.FriendsList.Release();
}

// The comments and the friends' addresses of a vote, and the "Load/Clear" menu's commands.
#pragma once

#include "actions/slot_memory.h"
#include "shell/win_handles.h"

inline constexpr int FileNameSize = 260;

struct NotesState {
    char CommentsText[CommentsSize];
    GlobalBlock FriendsList; // no block: no list stored; else sized to its zero-terminated text
    char SaveFileName[FileNameSize]; // the save dialog's own file name
};
extern NotesState notes;

void OnCommentsLostFocus(int controlId);
void OnFriendsLostFocus(int controlId);
void CmdClearComments(int command);
void CmdClearFriends(int command);
void CmdImportAddressBook(int command);
void CmdLoadFriendsFile(int command);
void CmdSaveComments(int command);

// Makes FriendsList the acceptable addresses of text (zero-terminated), lower-cased, sorted,
// once each. False when memory is short; the list is then kept as it was.
bool ReplaceFriendsList(const char* text);
// FriendsBox, when the action page is on screen.
HWND FriendsBoxWindow();

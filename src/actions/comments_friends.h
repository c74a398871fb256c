// The comments and the friends' addresses of a vote, and the "Load/Clear" menu's commands.
#pragma once

#include "actions/slot_memory.h"
#include "shell/win_handles.h"

struct NotesState {
    char CommentsText[CommentsSize];
    GlobalBlock FriendsList; // no block: no list stored
};
extern NotesState notes;

void OnCommentsLostFocus(int controlId);
void OnFriendsLostFocus(int controlId);
void CmdClearComments(int command);
void CmdClearFriends(int command);
void CmdImportAddressBook(int command);
void CmdLoadFriendsFile(int command);
void CmdSaveComments(int command);

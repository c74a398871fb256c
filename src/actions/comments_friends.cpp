#include "actions/comments_friends.h"

NotesState notes;

void OnCommentsLostFocus(int /*controlId*/) {}
void OnFriendsLostFocus(int /*controlId*/) {}
void CmdClearComments(int /*command*/) {}
void CmdClearFriends(int /*command*/) {}
void CmdImportAddressBook(int /*command*/) {}
void CmdLoadFriendsFile(int /*command*/) {}
void CmdSaveComments(int /*command*/) {}

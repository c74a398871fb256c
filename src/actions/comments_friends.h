// The comments and the friends' addresses of a vote, and the "Clear" commands.
#pragma once
#include <windows.h>

void OnCommentsLostFocus(int controlId);
void OnFriendsLostFocus(int controlId);
void CmdClearComments(int command);
void CmdClearFriends(int command);

// Makes FriendsList the acceptable addresses of text (zero-terminated), lower-cased, sorted,
// once each. False when memory is short; the list is then kept as it was.
bool ReplaceFriendsList(const char* text);
// FriendsBox, when the action page is on screen.
HWND FriendsBoxWindow();

// The friends' addresses from a file or the address book, and the comments saved to a file.
#pragma once

void CmdImportAddressBook(int command);
void CmdLoadFriendsFile(int command);
void CmdSaveComments(int command);

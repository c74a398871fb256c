// Friends' addresses the server must not invite, kept only as keyed hashes (BLAKE2b with a key
// of the server's): the list can say whether an address is on it, never which addresses are.
#pragma once
#include <string>
#include <string_view>

namespace voxserver {

class Database;

// Why an address is listed: its owner asked to be forgotten, or (kept for later use) it was
// invited already.
enum class FriendListing { Forgotten, Invited };

// The key every server of the database hashes with: made by the first that needs it (random,
// in the database, so servers on other machines share it), read by the others.
bool LoadFriendKey(Database& db, std::string& key, std::string& error);
// An address as votes and invitations store it: lower-case, without surrounding blanks.
std::string StoredAddress(std::string_view address);
// The keyed hash of an address in its stored form.
std::string FriendHash(const std::string& key, std::string_view address);
// Lists the address (in the caller's transaction); listing it again changes nothing.
bool ListFriend(Database& db, const std::string& key, std::string_view address,
                FriendListing reason, std::string& error);
// True when the address is listed.
bool FriendListed(Database& db, const std::string& key, std::string_view address);

} // namespace voxserver

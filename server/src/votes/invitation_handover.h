// Invitations handed over: the organisation takes the friends' addresses to invite them (the
// server sends no invitation itself), and the server keeps them no longer, only their keyed
// hashes, so that no later vote invites the same friend again.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>

namespace voxserver {

class Database;

// Writes every invitation as CSV (as ExportInvitations does) to out, then, once out took it
// all, deletes them and lists each address as invited, with an audit entry for actor, in one
// transaction. False, with nothing changed, when the output or the database fails.
bool HandOverInvitations(Database& db, std::ostream& out, const std::string& actor,
                         int64_t& handedOver, std::string& error);

} // namespace voxserver

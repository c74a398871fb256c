/*
 * Moves the stored invitations out to a stream and leaves a keyed listing of each address in their
 * place. Reading, listing, deleting and the audit entry share one transaction, and the stream is
 * written just before the commit, so a failure at any earlier step returns with the rows kept.
 */
#include "votes/invitation_handover.h"

#include <sstream>
#include <vector>

#include "storage/audit.h"
#include "storage/database.h"
#include "votes/exports.h"
#include "votes/friend_hashes.h"

namespace voxserver {

bool HandOverInvitations(Database& db, std::ostream& out, const std::string& actor,
                         int64_t& handedOver, std::string& error) {
    handedOver = 0;
    std::string key;
    if (!LoadFriendKey(db, key, error)) {
        return false;
    }
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return false;
    }
    // What is written is exactly what is deleted: no vote adds an invitation meanwhile.
    if (db.Kind() == Engine::Postgres &&
        !db.Exec("LOCK TABLE invitations IN SHARE ROW EXCLUSIVE MODE", &error)) {
        return false;
    }
    // Buffered in memory, so that a failure while listing or deleting leaves out untouched.
    std::ostringstream csv;
    std::vector<std::string> addresses;
    Statement all(db, "SELECT address FROM invitations");
    while (all.Step()) {
        addresses.push_back(all.Text(0));
    }
    if (all.Failed() || !ExportInvitations(db, csv)) {
        error = "cannot read the invitations: " + db.LastError();
        return false;
    }
    for (const std::string& address : addresses) {
        if (!ListFriend(db, key, address, FriendListing::Invited, error)) {
            return false;
        }
    }
    // Set before the commit: the count means something only when the function returns true.
    handedOver = static_cast<int64_t>(addresses.size());
    Statement drop(db, "DELETE FROM invitations");
    if (!drop.Run() || !RecordAudit(db,
                                    {actor, "local", "invitations hand-over",
                                     std::to_string(handedOver) + " invitations"},
                                    error)) {
        // A message already in error is kept; the delete's own is used only when error is empty.
        error = error.empty() ? "cannot delete the invitations: " + db.LastError() : error;
        return false;
    }
    out << csv.str();
    out.flush();
    if (!out.good()) {
        error = "the invitations could not be written; they are kept";
        return false;
    }
    // Last, because a failure here keeps the rows for another run even though out already has
    // them: addresses may be written twice, but not lost.
    if (!transaction.Commit()) {
        error = "cannot commit: " + db.LastError();
        return false;
    }
    return true;
}

} // namespace voxserver

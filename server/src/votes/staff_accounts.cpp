/*
 * Manages staff accounts in staff_users: checks names and passwords, hashes and verifies
 * passwords, and adds, removes, lists and changes users. Each change goes through InTransaction,
 * which runs it as a callback, writes the audit entry after it and commits both together; an
 * outcome other than Done returns before the commit. Removing or demoting an admin first counts
 * the other admins, so that one remains. Removing a user or resetting a password deletes that
 * user's sessions in the same transaction.
 */
#include "votes/staff_accounts.h"

#include <sodium.h>

#include "storage/audit.h"
#include "storage/database.h"
#include "votes/sodium_text.h"

namespace voxserver {
namespace {

// Read in both directions, by RoleName and ParseRole. The names are also the text stored in
// staff_users.role, and OtherAdmins has 'admin' written in its query, so a renamed role must be
// changed there and in the stored rows too.
constexpr struct {
    StaffRole role;
    const char* name;
} RoleNames[] = {
    {StaffRole::Viewer, "viewer"},
    {StaffRole::Editor, "editor"},
    {StaffRole::Admin, "admin"},
};

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '@';
}

// Admins other than name.
int64_t OtherAdmins(Database& db, const std::string& name) {
    // A count that cannot be read gives 0, so the callers then refuse the change as they would for
    // the last admin.
    Statement count(db, "SELECT COUNT(*) FROM staff_users WHERE role = 'admin' AND name <> ?");
    return count.Bind(1, name).Step() ? count.Int(0) : 0;
}

// Succeeds for a user without sessions too. It opens no transaction of its own: its callers run it
// inside theirs, so the sessions go only if the account change is committed.
bool EndSessionsOf(Database& db, const std::string& name) {
    return Statement(db, "DELETE FROM staff_sessions WHERE user_name = ?").Bind(1, name).Run();
}

// Runs change in a transaction with its audit entry; Done only once both are committed.
template <typename Change>
StaffChange InTransaction(Database& db, const AuditEntry& audit, std::string& error,
                          Change change) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot write to the database: " + db.LastError();
        return StaffChange::Failed;
    }
    // Exists, Missing and LastAdmin are refusals, returned with no error text and no audit entry.
    // Only Failed takes the database's last error, and only when change has not set a message
    // itself.
    StaffChange outcome = change();
    if (outcome != StaffChange::Done) {
        if (outcome == StaffChange::Failed && error.empty()) {
            error = db.LastError();
        }
        return outcome;
    }
    // A change that cannot be audited is not committed.
    if (!RecordAudit(db, audit, error)) {
        return StaffChange::Failed;
    }
    if (!transaction.Commit()) {
        error = "cannot commit: " + db.LastError();
        return StaffChange::Failed;
    }
    return StaffChange::Done;
}

AuditEntry AuditOf(const AuditActor& actor, std::string action, std::string detail) {
    return {actor.name, actor.address, std::move(action), std::move(detail)};
}

} // namespace

const char* RoleName(StaffRole role) {
    for (const auto& entry : RoleNames) {
        if (entry.role == role) {
            return entry.name;
        }
    }
    // A value outside the table gets the name of the role with the fewest rights.
    return "viewer";
}

std::optional<StaffRole> ParseRole(std::string_view name) {
    for (const auto& entry : RoleNames) {
        if (name == entry.name) {
            return entry.role;
        }
    }
    return std::nullopt;
}

bool IsStaffName(std::string_view name, std::string& why) {
    if (name.empty() || name.size() > StaffNameMax) {
        why = "a user name has 1 to 64 characters";
        return false;
    }
    for (char c : name) {
        if (!IsNameCharacter(c)) {
            why = "a user name has only letters, digits and . _ - @";
            return false;
        }
    }
    // The name is known not to be empty here, so name[0] exists. Of the characters allowed above,
    // this leaves letters and digits in first place: "a.b" passes, ".ab" does not.
    if (!IsNameCharacter(name[0]) || name[0] == '.' || name[0] == '_' || name[0] == '-' ||
        name[0] == '@') {
        why = "a user name starts with a letter or a digit";
        return false;
    }
    return true;
}

bool IsAcceptablePassword(std::string_view password, std::string& why) {
    if (password.size() < PasswordMin) {
        why = "a password has at least 10 characters";
        return false;
    }
    if (password.size() > PasswordMax) {
        why = "a password has at most 1024 characters";
        return false;
    }
    // Read as unsigned char, so that the bytes of UTF-8 letters (0x80 and up) are not taken for
    // negative numbers and refused as below 0x20.
    for (unsigned char c : password) {
        if (c < 0x20 || c == 0x7f) {
            why = "a password has no control characters";
            return false;
        }
    }
    return true;
}

std::string HashPassword(std::string_view password) {
    char hash[crypto_pwhash_STRBYTES];
    // The resulting string carries its own random salt and cost settings, so PasswordMatches needs
    // nothing else, and the same password hashed twice gives two different strings. That is why
    // hashes are verified and never compared as text.
    if (!SodiumReady() || crypto_pwhash_str_alg(hash, password.data(), password.size(),
                                                crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                                crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return "";
    }
    return hash;
}

bool PasswordMatches(const std::string& stored, std::string_view password) {
    // crypto_pwhash_STRBYTES counts the closing NUL, so a stored hash has to be shorter than it.
    if (!SodiumReady() || stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

StaffChange AddStaffUser(Database& db, const StaffUser& user, std::string_view password,
                         const AuditActor& actor, std::string& error) {
    // Hashing is slow by design, so it is done before the transaction begins and does not hold it
    // open.
    std::string hash = HashPassword(password);
    if (hash.empty()) {
        error = "cannot hash the password (out of memory)";
        return StaffChange::Failed;
    }
    AuditEntry audit = AuditOf(actor, "users add", user.name + " as " + RoleName(user.role));
    return InTransaction(db, audit, error, [&] {
        // Looking first tells a name already taken (Exists) from an insert that failed for another
        // reason (Failed).
        if (FindStaffUser(db, user.name, nullptr)) {
            return StaffChange::Exists;
        }
        Statement insert(db,
                         "INSERT INTO staff_users (name, role, password_hash) VALUES (?, ?, ?)");
        return insert.Bind(1, user.name).Bind(2, RoleName(user.role)).Bind(3, hash).Run()
                   ? StaffChange::Done
                   : StaffChange::Failed;
    });
}

StaffChange RemoveStaffUser(Database& db, const std::string& name, const AuditActor& actor,
                            std::string& error) {
    return InTransaction(db, AuditOf(actor, "users remove", name), error, [&] {
        std::optional<StaffUser> user = FindStaffUser(db, name, nullptr);
        if (!user) {
            return StaffChange::Missing;
        }
        // With admins A and B, removing B finds one other and goes on; removing A after that finds
        // none and is refused.
        if (user->role == StaffRole::Admin && OtherAdmins(db, name) == 0) {
            return StaffChange::LastAdmin;
        }
        Statement remove(db, "DELETE FROM staff_users WHERE name = ?");
        // Both deletes must succeed: if either fails the outcome is Failed and neither is
        // committed.
        return EndSessionsOf(db, name) && remove.Bind(1, name).Run() ? StaffChange::Done
                                                                     : StaffChange::Failed;
    });
}

StaffChange ResetStaffPassword(Database& db, const std::string& name, std::string_view password,
                               const AuditActor& actor, std::string& error) {
    std::string hash = HashPassword(password);
    if (hash.empty()) {
        error = "cannot hash the password (out of memory)";
        return StaffChange::Failed;
    }
    return InTransaction(db, AuditOf(actor, "users reset-password", name), error, [&] {
        Statement update(db, "UPDATE staff_users SET password_hash = ? WHERE name = ?");
        if (!update.Bind(1, hash).Bind(2, name).Run()) {
            return StaffChange::Failed;
        }
        // The update runs without looking the user up first, so no changed row means no such user.
        // The count is read before EndSessionsOf, whose own delete would replace it.
        if (db.Changes() == 0) {
            return StaffChange::Missing;
        }
        return EndSessionsOf(db, name) ? StaffChange::Done : StaffChange::Failed;
    });
}

StaffChange SetStaffRole(Database& db, const std::string& name, StaffRole role,
                         const AuditActor& actor, std::string& error) {
    AuditEntry audit = AuditOf(actor, "users role", name + " as " + RoleName(role));
    return InTransaction(db, audit, error, [&] {
        std::optional<StaffUser> user = FindStaffUser(db, name, nullptr);
        if (!user) {
            return StaffChange::Missing;
        }
        // Only a step down from admin is checked: setting the sole admin to admin again passes.
        // Sessions are left alone, since FindStaffSession reads the role from staff_users at each
        // check and so sees the new one.
        if (user->role == StaffRole::Admin && role != StaffRole::Admin &&
            OtherAdmins(db, name) == 0) {
            return StaffChange::LastAdmin;
        }
        Statement update(db, "UPDATE staff_users SET role = ? WHERE name = ?");
        return update.Bind(1, RoleName(role)).Bind(2, name).Run() ? StaffChange::Done
                                                                  : StaffChange::Failed;
    });
}

std::optional<std::vector<StaffUser>> ListStaffUsers(Database& db) {
    Statement list(db, "SELECT name, role, created_at FROM staff_users ORDER BY name");
    std::vector<StaffUser> users;
    while (list.Step()) {
        // A stored role that ParseRole does not know is read as Viewer, so it grants the least.
        users.push_back(
            {list.Text(0), ParseRole(list.Text(1)).value_or(StaffRole::Viewer), list.Text(2)});
    }
    // Step returns false both at the end and on an error; this tells them apart, so that a list
    // cut short is not returned as complete.
    if (list.Failed() || !list.Ok()) {
        return std::nullopt;
    }
    return users;
}

std::optional<StaffUser> FindStaffUser(Database& db, const std::string& name, std::string* hash) {
    Statement find(db,
                   "SELECT name, role, created_at, password_hash FROM staff_users WHERE name = ?");
    if (!find.Bind(1, name).Step()) {
        return std::nullopt;
    }
    // Callers that need only the account pass nullptr; when no user is found, hash is left as it
    // was.
    if (hash) {
        *hash = find.Text(3);
    }
    return StaffUser{find.Text(0), ParseRole(find.Text(1)).value_or(StaffRole::Viewer),
                     find.Text(2)};
}

} // namespace voxserver

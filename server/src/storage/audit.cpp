/*
 * Writes and reads the audit table and names the account that a local command acts as. RecordAudit
 * opens no transaction of its own, so an entry is kept or rolled back with the change made in the
 * caller's transaction. ReadAuditTrail pages backwards by id, each page starting below the last id
 * of the one before.
 */
#include "storage/audit.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "storage/database.h"

namespace voxserver {

bool RecordAudit(Database& db, const AuditEntry& entry, std::string& error) {
    Statement insert(db, "INSERT INTO audit (actor, address, action, detail) VALUES (?, ?, ?, ?)");
    if (!insert.Bind(1, entry.actor)
             .Bind(2, entry.address)
             .Bind(3, entry.action)
             .Bind(4, entry.detail)
             .Run()) {
        error = "cannot write the audit trail: " + db.LastError();
        return false;
    }
    return true;
}

bool RecordAudit(Database& db, const AuditActor& by, const std::string& action,
                 const std::string& detail, std::string& error) {
    return RecordAudit(db, AuditEntry{by.name, by.address, action, detail}, error);
}

std::optional<std::vector<AuditRecord>> ReadAuditTrail(Database& db, int64_t beforeId,
                                                       int64_t limit) {
    // With beforeId 0 the first condition holds for every row; with 41 and a limit of 20, reading
    // starts at the highest id below 41. Each ? is a parameter of its own, so beforeId is bound
    // twice.
    Statement read(db, "SELECT id, at, actor, address, action, detail FROM audit "
                       "WHERE ? = 0 OR id < ? ORDER BY id DESC LIMIT ?");
    read.Bind(1, beforeId).Bind(2, beforeId).Bind(3, limit);
    std::vector<AuditRecord> records;
    while (read.Step()) {
        records.push_back(
            {read.Int(0), read.Text(1), {read.Text(2), read.Text(3), read.Text(4), read.Text(5)}});
    }
    // Step also returns false on an error, so without this check a trail cut short would pass for
    // a complete one.
    if (!read.Ok() || read.Failed()) {
        return std::nullopt;
    }
    return records;
}

std::string ShellUser() {
    // A uid without an account entry gives null, and the number is named instead.
    const passwd* account = getpwuid(getuid());
    std::string user =
        account && account->pw_name ? account->pw_name : "uid " + std::to_string(getuid());
    const char* asked = std::getenv("SUDO_USER");
    // The sudo note is left out when it would repeat the same name.
    if (asked && *asked && user != asked) {
        user += std::string(" (sudo from ") + asked + ")";
    }
    return user;
}

AuditActor LocalActor() {
    return {ShellUser(), "local"};
}

} // namespace voxserver

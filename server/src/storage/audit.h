// The audit trail: who did what to the stored data, and when. Commands write one entry per
// change, in the change's own transaction, so an entry exists exactly when the change does.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voxserver {

class Database;

struct AuditEntry {
    std::string actor;   // the account that acted: the shell user, or a staff member's login
    std::string address; // where from: "local" for a command, else the client's address
    std::string action;  // what was done, a few words: "voters forget"
    std::string detail;  // what to know besides; never personal data
};

// Who makes a change: a shell user on this machine, or a staff member's login and address.
struct AuditActor {
    std::string name;    // the shell user, or the staff member's login
    std::string address; // "local", or the client's address
};

// Appends the entry, stamped with the database's time; false with error set on failure.
bool RecordAudit(Database& db, const AuditEntry& entry, std::string& error);

// Appends what by did, in the transaction open on db.
bool RecordAudit(Database& db, const AuditActor& by, const std::string& action,
                 const std::string& detail, std::string& error);

struct AuditRecord {
    int64_t id = 0;
    std::string at; // ISO 8601, UTC
    AuditEntry entry;
};
// The newest entries first, at most limit of them, those before id beforeId when it is not 0;
// nullopt when the trail cannot be read.
std::optional<std::vector<AuditRecord>> ReadAuditTrail(Database& db, int64_t beforeId,
                                                       int64_t limit);

// The account running this process ("root (sudo from ann)" when sudo says who asked).
std::string ShellUser();
// The shell user, from "local": who a command acts as.
AuditActor LocalActor();

} // namespace voxserver

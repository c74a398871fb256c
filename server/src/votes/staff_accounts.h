// The staff who run the campaign from a browser: their accounts, roles and passwords. A
// password is kept only as its Argon2id hash (libsodium's crypto_pwhash_str), never as given.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/audit.h"

namespace voxserver {

class Database;

// Each role can do what the one before it can, and more: a viewer reads tallies and the outbox,
// an editor also writes and publishes actions and imports the directory, an admin also manages
// releases and users.
enum class StaffRole { Viewer = 1, Editor = 2, Admin = 3 };

const char* RoleName(StaffRole role);
std::optional<StaffRole> ParseRole(std::string_view name);

inline constexpr size_t StaffNameMax = 64;
inline constexpr size_t PasswordMin = 10;
inline constexpr size_t PasswordMax = 1024;

// A user name: 1 to 64 of a-z A-Z 0-9 . _ - @, starting with a letter or digit. Else why not.
bool IsStaffName(std::string_view name, std::string& why);
// At least PasswordMin characters (bytes), at most PasswordMax, no control character.
bool IsAcceptablePassword(std::string_view password, std::string& why);

// The Argon2id hash of password in libsodium's string form; "" when it could not be made
// (memory).
std::string HashPassword(std::string_view password);
// Whether password is the one stored hashes. A malformed hash matches nothing.
bool PasswordMatches(const std::string& stored, std::string_view password);

struct StaffUser {
    std::string name;
    StaffRole role = StaffRole::Viewer;
    std::string createdAt;
};

// The outcome of a change: Done, or why not (error says more for Failed).
enum class StaffChange { Done, Exists, Missing, LastAdmin, Failed };

// Each writes in its own transaction, with its audit entry (who, from where) in it.
StaffChange AddStaffUser(Database& db, const StaffUser& user, std::string_view password,
                         const AuditActor& actor, std::string& error);
// Removing a user ends their sessions; the last admin is not removed.
StaffChange RemoveStaffUser(Database& db, const std::string& name, const AuditActor& actor,
                            std::string& error);
// A new password ends the user's sessions.
StaffChange ResetStaffPassword(Database& db, const std::string& name, std::string_view password,
                               const AuditActor& actor, std::string& error);
// The last admin keeps the role.
StaffChange SetStaffRole(Database& db, const std::string& name, StaffRole role,
                         const AuditActor& actor, std::string& error);

// Every user, by name; nullopt when they cannot be read.
std::optional<std::vector<StaffUser>> ListStaffUsers(Database& db);
// The user and the stored hash of their password; nullopt when there is none of that name.
std::optional<StaffUser> FindStaffUser(Database& db, const std::string& name, std::string* hash);

} // namespace voxserver

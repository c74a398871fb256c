// Staff sessions: a random 256-bit token in the browser's cookie, found on the server by its
// hash (a copy of the table gives no one a session), ended by logout, by idleness or by age.
// Each session's CSRF token is a keyed hash of its token: never stored, the same for the
// session's every form. Times are seconds since 1970 by the caller's clock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "votes/staff_accounts.h"

namespace voxserver {

class Database;

struct SessionLimits {
    int64_t idleSeconds = 30 * 60;          // ended after this without a request
    int64_t absoluteSeconds = 12 * 60 * 60; // ended this long after the login, whatever happens
};

struct StaffSession {
    std::string user;
    StaffRole role = StaffRole::Viewer;
    int64_t createdAt = 0;
    int64_t lastSeen = 0;
};

// A token as the cookie carries it: 64 lower-case hexadecimal digits.
bool IsSessionTokenText(std::string_view token);

// A new session for user (a fresh token every time); its token, or nullopt with error set.
std::optional<std::string> CreateStaffSession(Database& db, const std::string& user,
                                              const std::string& address, int64_t now,
                                              std::string& error);

enum class SessionCheck { Valid, Unknown, Expired, Failed };
// The session of token, its last use moved to now when it is Valid. An expired one is deleted.
SessionCheck FindStaffSession(Database& db, std::string_view token, int64_t now,
                              const SessionLimits& limits, StaffSession& session);
// Deletes the session of token (logout); false when the database failed.
bool EndStaffSession(Database& db, std::string_view token);
// Deletes every session past either limit.
bool DeleteExpiredSessions(Database& db, int64_t now, const SessionLimits& limits);

// The CSRF token of the session of token (64 hexadecimal digits).
std::string CsrfTokenOf(std::string_view token);
// Whether given is that token, compared in constant time.
bool CsrfTokenMatches(std::string_view token, std::string_view given);

} // namespace voxserver

// Failed logins slow down the next ones, per account and per client address, without ever
// locking anyone out for good: the first four failures cost nothing; from the fifth, the next
// attempt is taken only after 1 s, then 2 s, 4 s, ... doubling with each failure, at most 15
// minutes; the count is forgotten an hour after the last failure, and a login that succeeds
// forgets the account's. Attempts made while waiting are refused unchecked and do not count.
// Kept in the database, so every server sharing it counts alike. Times are milliseconds since
// 1970, so that a wait of one second is one second, not what is left of the clock's second.
#pragma once
#include <cstdint>
#include <string>

namespace voxserver {

class Database;

struct ThrottleRule {
    int64_t freeFailures = 4;
    int64_t firstDelay = 1; // seconds, after freeFailures + 1 failures
    int64_t longestDelay = 15 * 60;
    int64_t forgetAfter = 60 * 60; // seconds after the last failure
};

// The delay owed after failures failed attempts.
int64_t ThrottleDelay(int64_t failures, const ThrottleRule& rule);
// Seconds (rounded up) subject must still wait before its next attempt is checked; 0: it may
// try now; -1: the database failed.
int64_t LoginWait(Database& db, const std::string& subject, int64_t nowMs,
                  const ThrottleRule& rule);
bool RecordLoginFailure(Database& db, const std::string& subject, int64_t nowMs,
                        const ThrottleRule& rule);
bool ForgetLoginFailures(Database& db, const std::string& subject);

} // namespace voxserver

/*
 * Keeps a failure count and the time of the last failure per subject in login_failures, and
 * derives the wait from them at each check. LoginWait only reads; the caller reports the outcome
 * through RecordLoginFailure or ForgetLoginFailures.
 */
#include "votes/login_throttle.h"

#include <algorithm>

#include "storage/database.h"

namespace voxserver {

int64_t ThrottleDelay(int64_t failures, const ThrottleRule& rule) {
    if (failures <= rule.freeFailures) {
        return 0;
    }
    int64_t delay = rule.firstDelay;
    // With the default rule, 7 failures double twice (i = 5, 6) and give 4 s. Stopping at
    // longestDelay keeps a huge count from overflowing; 15 failures reach 1024 and are cut to 900.
    for (int64_t i = rule.freeFailures + 1; i < failures && delay < rule.longestDelay; ++i) {
        delay *= 2;
    }
    return std::min(delay, rule.longestDelay);
}

int64_t LoginWait(Database& db, const std::string& subject, int64_t nowMs,
                  const ThrottleRule& rule) {
    Statement find(db, "SELECT failures, last_failure FROM login_failures WHERE subject = ?");
    if (!find.Bind(1, subject).Step()) {
        // No row means no failures; a failed query must not look like that, hence -1.
        return find.Failed() || !find.Ok() ? -1 : 0;
    }
    int64_t failures = find.Int(0);
    int64_t lastMs = find.Int(1);
    if (nowMs - lastMs >= rule.forgetAfter * 1000) {
        return 0;
    }
    int64_t leftMs = lastMs + ThrottleDelay(failures, rule) * 1000 - nowMs;
    // Rounded up: with 700 ms left the answer is 1, not 0, which would let the attempt through
    // early.
    return leftMs <= 0 ? 0 : (leftMs + 999) / 1000;
}

bool RecordLoginFailure(Database& db, const std::string& subject, int64_t nowMs,
                        const ThrottleRule& rule) {
    Statement record(db, "INSERT INTO login_failures (subject, failures, last_failure) "
                         "VALUES (?1, 1, ?2) ON CONFLICT (subject) DO UPDATE SET "
                         "failures = CASE WHEN ?2 - login_failures.last_failure >= ?3 THEN 1 "
                         "ELSE login_failures.failures + 1 END, last_failure = ?2");
    // Counts forgotten are deleted as others are made: names guessed at do not pile up.
    Statement forget(db, "DELETE FROM login_failures WHERE last_failure <= ?");
    // The delete runs first, and if it fails nothing is recorded.
    return forget.Bind(1, nowMs - rule.forgetAfter * 1000).Run() &&
           record.Bind(1, subject).Bind(2, nowMs).Bind(3, rule.forgetAfter * 1000).Run();
}

bool ForgetLoginFailures(Database& db, const std::string& subject) {
    return Statement(db, "DELETE FROM login_failures WHERE subject = ?").Bind(1, subject).Run();
}

} // namespace voxserver

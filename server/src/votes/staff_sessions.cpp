/*
 * Keeps the browser sessions of staff. A session's token is random bytes handed out as hexadecimal
 * text, while the database holds only their hash, so the stored rows do not reveal a usable token.
 * Each check hashes the token given, finds the row, applies the idle and absolute limits, and then
 * moves last_seen forward. The token that protects forms is derived from the session token and
 * needs no storage.
 */
#include "votes/staff_sessions.h"

#include <sodium.h>

#include "storage/database.h"
#include "votes/sodium_text.h"

namespace voxserver {
namespace {

constexpr size_t TokenBytes = 32;

// The hash the session is found by; "" for a token that is not one.
std::string TokenHash(std::string_view token) {
    unsigned char bytes[TokenBytes];
    size_t length = 0;
    if (!IsSessionTokenText(token) ||
        sodium_hex2bin(bytes, sizeof bytes, token.data(), token.size(), nullptr, &length,
                       nullptr) != 0 ||
        length != sizeof bytes) {
        return "";
    }
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, bytes, sizeof bytes, nullptr, 0);
    return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

// The limit itself is already too late: last seen at 1000 with 1800 idle seconds, a session is
// valid at 2799 and expired at 2800. Use moves the idle limit on, but not the absolute one.
bool Expired(const StaffSession& session, int64_t now, const SessionLimits& limits) {
    return now - session.lastSeen >= limits.idleSeconds ||
           now - session.createdAt >= limits.absoluteSeconds;
}

} // namespace

bool IsSessionTokenText(std::string_view token) {
    if (token.size() != 2 * TokenBytes) {
        return false;
    }
    for (char c : token) {
        // Upper case is refused although sodium_hex2bin would read it, so a token has one spelling
        // only.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> CreateStaffSession(Database& db, const std::string& user,
                                              const std::string& address, int64_t now,
                                              std::string& error) {
    if (!SodiumReady()) {
        error = "libsodium cannot start";
        return std::nullopt;
    }
    unsigned char bytes[TokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    std::string token = HexOf(bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    Statement insert(db, "INSERT INTO staff_sessions (token_hash, user_name, created_at, "
                         "last_seen, address) VALUES (?, ?, ?, ?, ?)");
    if (!insert.BindBlob(1, TokenHash(token))
             .Bind(2, user)
             .Bind(3, now)
             .Bind(4, now)
             .Bind(5, address)
             .Run()) {
        error = "cannot store the session: " + db.LastError();
        return std::nullopt;
    }
    return token;
}

SessionCheck FindStaffSession(Database& db, std::string_view token, int64_t now,
                              const SessionLimits& limits, StaffSession& session) {
    std::string hash = TokenHash(token);
    if (hash.empty()) {
        return SessionCheck::Unknown;
    }
    // The join gives the user's present role, and finds nothing for a session whose user is gone.
    Statement find(db, "SELECT s.user_name, u.role, s.created_at, s.last_seen FROM "
                       "staff_sessions s JOIN staff_users u ON u.name = s.user_name "
                       "WHERE s.token_hash = ?");
    if (!find.BindBlob(1, hash).Step()) {
        return find.Failed() || !find.Ok() ? SessionCheck::Failed : SessionCheck::Unknown;
    }
    session.user = find.Text(0);
    session.role = ParseRole(find.Text(1)).value_or(StaffRole::Viewer);
    session.createdAt = find.Int(2);
    session.lastSeen = find.Int(3);
    // The values are copied out by now; the read is ended before the same table is written to.
    find.Reset();
    if (Expired(session, now, limits)) {
        EndStaffSession(db, token);
        return SessionCheck::Expired;
    }
    // A session whose use cannot be recorded is reported as Failed, not Valid.
    Statement touch(db, "UPDATE staff_sessions SET last_seen = ? WHERE token_hash = ?");
    if (!touch.Bind(1, now).BindBlob(2, hash).Run()) {
        return SessionCheck::Failed;
    }
    session.lastSeen = now;
    return SessionCheck::Valid;
}

bool EndStaffSession(Database& db, std::string_view token) {
    std::string hash = TokenHash(token);
    // Text that is not a token can have no session, so it counts as ended without a query.
    return hash.empty() ||
           Statement(db, "DELETE FROM staff_sessions WHERE token_hash = ?").BindBlob(1, hash).Run();
}

bool DeleteExpiredSessions(Database& db, int64_t now, const SessionLimits& limits) {
    // The same bounds as in Expired, rearranged: now - last_seen >= idle is last_seen <= now -
    // idle.
    Statement remove(db, "DELETE FROM staff_sessions WHERE last_seen <= ? OR created_at <= ?");
    return remove.Bind(1, now - limits.idleSeconds).Bind(2, now - limits.absoluteSeconds).Run();
}

std::string CsrfTokenOf(std::string_view token) {
    static constexpr char Purpose[] = "voxserver admin form";
    unsigned char key[TokenBytes] = {};
    size_t length = 0;
    if (!SodiumReady() || !IsSessionTokenText(token) ||
        sodium_hex2bin(key, sizeof key, token.data(), token.size(), nullptr, &length, nullptr) !=
            0) {
        return "";
    }
    unsigned char mac[32];
    // A hash of Purpose, without its closing NUL, keyed with the session's bytes: the same session
    // gets the same form token each time, and the session token cannot be worked out from it.
    crypto_generichash(mac, sizeof mac, reinterpret_cast<const unsigned char*>(Purpose),
                       sizeof Purpose - 1, key, sizeof key);
    sodium_memzero(key, sizeof key);
    return HexOf(mac, sizeof mac);
}

bool CsrfTokenMatches(std::string_view token, std::string_view given) {
    std::string expected = CsrfTokenOf(token);
    // Without the check for empty, an empty given would match a malformed token. sodium_memcmp
    // needs equal lengths, and its time does not depend on where the texts differ.
    return !expected.empty() && given.size() == expected.size() &&
           sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

} // namespace voxserver

/*
 * Holds votes to their bounds by counting them in fixed windows of a minute or a day. Count names
 * the client through LimitSubject, lays out four windows and has them counted in memory for SQLite
 * or by one SQL statement otherwise, then picks the first bound gone over and tallies the refusal.
 * The array of windows and the array of counts share one index order, which EmailWindow and
 * NamesWindow rely on. Nothing here begins or commits a transaction, so the database work belongs
 * to the caller's.
 */
#include "votes/vote_limits.h"

#include <arpa/inet.h>

#include "storage/database.h"

namespace voxserver {
namespace {

constexpr int64_t Minute = 60;
constexpr int64_t Day = 86400;
// The windows of a vote: the client address's minute and day, the e-mail address's day, and the
// client address's names of the day, counted at each name's first vote of the day.
constexpr size_t EmailWindow = 2;
// Both are indexes into the array Count builds and must change with it. CountHere also needs the
// e-mail window to come before this one, because it reads that count to decide on this.
constexpr size_t NamesWindow = 3;
// Windows older than this are of no bound any more.
constexpr int64_t KeptFor = 2 * Day;

// The names bound counts a vote only when it is its e-mail address's first of the day.
constexpr char CountSql[] =
    "WITH e AS (INSERT INTO vote_counts (bound, subject, window_start, count) "
    "VALUES ('email-day', ?4, ?3, 1) ON CONFLICT (bound, subject, window_start) "
    "DO UPDATE SET count = vote_counts.count + 1 RETURNING bound, count), "
    "a AS (INSERT INTO vote_counts (bound, subject, window_start, count) "
    "VALUES ('address-minute', ?1, ?2, 1), ('address-day', ?1, ?3, 1) "
    "ON CONFLICT (bound, subject, window_start) DO UPDATE SET count = vote_counts.count + 1 "
    "RETURNING bound, count), "
    "n AS (INSERT INTO vote_counts (bound, subject, window_start, count) "
    "SELECT 'address-emails-day', CAST(?1 AS TEXT), CAST(?3 AS BIGINT), 1 FROM e "
    "WHERE e.count = 1 AND CAST(?5 AS BIGINT) = 1 ON CONFLICT (bound, subject, window_start) "
    "DO UPDATE SET count = vote_counts.count + 1 RETURNING bound, count) "
    "SELECT bound, count FROM e UNION ALL SELECT bound, count FROM a "
    "UNION ALL SELECT bound, count FROM n "
    // Whether the voter is trusted (?7 = 1: asked; ?6 the oldest confirmation that counts), in
    // the same exchange: one fewer round trip for a vote on an action that asks to confirm.
    "UNION ALL SELECT 'trusted', COUNT(*) FROM trusted_senders WHERE CAST(?7 AS BIGINT) = 1 "
    "AND email = ?4 AND confirmed_at > CAST(?6 AS TEXT)";
// The row stays, at 0 if it stood at 1, so the next vote brings it back to 1 and passes for the
// day's first again.
constexpr char UncountSql[] = "UPDATE vote_counts SET count = count - 1 WHERE bound = ? AND "
                              "subject = ? AND window_start = ?";
constexpr char RefusedSql[] = "INSERT INTO refused_votes (bound, count) VALUES (?, 1) "
                              "ON CONFLICT (bound) DO UPDATE SET count = refused_votes.count + 1";

} // namespace

// Text that does not parse as IPv6, dotted IPv4 included, comes back unchanged. a:b:c:d:1:2:3:4
// gives a:b:c:d::/64, so another address in the same network starts no new count.
std::string LimitSubject(std::string_view clientAddress) {
    std::string text(clientAddress);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
        return text;
    }
    // An IPv4 address written as IPv6 (::ffff:a.b.c.d) is that IPv4 address.
    static const uint8_t Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // Without this case such addresses would reach the /64 cut below with eight leading zero
    // bytes, and all of them would share the subject ::/64.
    if (std::equal(std::begin(Mapped), std::end(Mapped), v6.s6_addr)) {
        char v4[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, v6.s6_addr + 12, v4, sizeof v4);
        return v4;
    }
    std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
    char network[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &v6, network, sizeof network);
    return std::string(network) + "/64";
}

LimitCounter::LimitCounter(Database& db) : db_(db) {}
LimitCounter::~LimitCounter() = default;

// The three windows a vote counts in, and the bound of each.
struct Window {
    const char* bound;
    // Borrowed from Count's argument or local string, so a Window must not outlive that call.
    const std::string* subject;
    int64_t start;
    int64_t limit;
};

// True means the counting worked, not that the vote may pass: a refused vote returns true as well
// and shows in verdict. With no bound set, nothing is counted and trustRead stays false, so trust
// has to be looked up another way.
bool LimitCounter::Count(const VoteLimits& limits, const std::string& client,
                         const std::string& email, int64_t now, LimitVerdict& verdict,
                         std::string& error, const std::string* trustedSince) {
    verdict = {};
    if (!limits.Any()) {
        return true;
    }
    std::string subject = LimitSubject(client);
    // Windows are aligned to the clock, not to a client's first vote: at now = 100000 the minute
    // starts at 99960 and the day at 86400.
    const Window windows[Windows] = {
        {"address-minute", &subject, now - now % Minute, limits.perAddressMinute},
        {"address-day", &subject, now - now % Day, limits.perAddressDay},
        {"email-day", &email, now - now % Day, limits.perEmailDay},
        {"address-emails-day", &subject, now - now % Day, limits.emailsPerAddressDay},
    };
    int64_t counted[Windows] = {0, 0, 0, 0};
    int64_t trusted = -1;
    bool counting = db_.Kind() == Engine::Sqlite
                        ? CountHere(windows, now, counted)
                        : CountShared(windows, now, counted, trustedSince, trusted, error);
    if (!counting) {
        return false;
    }
    // The first window over its bound gives the verdict. With a limit of 300, vote 300 passes, 301
    // is refused with firstInWindow set, and 302 is refused without it.
    for (size_t k = 0; k < Windows && !verdict.Refused(); ++k) {
        if (windows[k].limit > 0 && counted[k] > windows[k].limit) {
            verdict = {windows[k].bound, windows[k].limit, counted[k] == windows[k].limit + 1};
        }
    }
    // Set after the loop, since the assignment there replaces the whole verdict and would clear
    // both flags.
    verdict.trustRead = trusted >= 0;
    verdict.trusted = trusted > 0;
    const Window& names = windows[NamesWindow];
    // Take a limit of 2000 and the 2001st new name: its e-mail count goes back from 1 to 0, so its
    // next vote is again a first one and is refused as the 2002nd. Left at 1, that vote would make
    // it 2, skip the names count and get past this bound.
    if (names.limit > 0 && counted[NamesWindow] > names.limit &&
        !Uncount(windows[EmailWindow], error)) {
        return false;
    }
    if (verdict.Refused()) {
        if (!refused_) {
            refused_ = std::make_unique<Statement>(db_, RefusedSql);
        }
        refused_->Reset();
        if (!refused_->Bind(1, verdict.bound).Run()) {
            error = "cannot count the refusal: " + db_.LastError();
            return false;
        }
    }
    return true;
}

bool LimitCounter::Uncount(const Window& window, std::string& error) {
    if (db_.Kind() == Engine::Sqlite) {
        --counts_[{window.bound, *window.subject, window.start}];
        return true;
    }
    if (!uncount_) {
        uncount_ = std::make_unique<Statement>(db_, UncountSql);
    }
    uncount_->Reset();
    if (!uncount_->Bind(1, window.bound).Bind(2, *window.subject).Bind(3, window.start).Run()) {
        error = "cannot count the vote: " + db_.LastError();
        return false;
    }
    return true;
}

// One SQLite file has one server: its writer keeps the counts in memory, off the disk.
bool LimitCounter::CountHere(const Window (&windows)[Windows], int64_t now,
                             int64_t (&counted)[Windows]) {
    // Pruning runs at most once per clock hour, and at the first call because prunedHour_ starts
    // at -1. Day windows last half of KeptFor, so none still in use is removed.
    if (now / 3600 != prunedHour_) {
        std::erase_if(counts_,
                      [now](const auto& entry) { return entry.first.start < now - KeptFor; });
        prunedHour_ = now / 3600;
    }
    for (size_t k = 0; k < Windows; ++k) {
        // The names count moves only when the e-mail count has just become 1 in this same loop;
        // otherwise it reports 0, which is over no bound.
        bool counts = k != NamesWindow || (windows[k].limit > 0 && counted[EmailWindow] == 1);
        counted[k] =
            counts ? ++counts_[{windows[k].bound, *windows[k].subject, windows[k].start}] : 0;
    }
    return true;
}

// Servers that share a database share its counts: each vote's are added in its transaction.
bool LimitCounter::CountShared(const Window (&windows)[Windows], int64_t now,
                               int64_t (&counted)[Windows], const std::string* trustedSince,
                               int64_t& trusted, std::string& error) {
    if (now / 3600 != prunedHour_) {
        Statement prune(db_, "DELETE FROM vote_counts WHERE window_start < ?");
        if (!prune.Bind(1, now - KeptFor).Run()) {
            error = "cannot prune the vote counts: " + db_.LastError();
            return false;
        }
        // Noted only after the delete has succeeded, so a failed prune is tried again at the next
        // vote.
        prunedHour_ = now / 3600;
    }
    if (!count_) {
        count_ = std::make_unique<Statement>(db_, CountSql);
    }
    Statement& count = *count_;
    count.Reset();
    // The numbered parameters are shared by several parts of CountSql: ?1 is the client subject,
    // ?2 the minute's start, ?3 the day's start and ?4 the e-mail address.
    count.Bind(1, *windows[0].subject).Bind(2, windows[0].start).Bind(3, windows[1].start);
    count.Bind(4, *windows[2].subject).Bind(5, int64_t{windows[NamesWindow].limit > 0});
    count.Bind(6, trustedSince ? *trustedSince : std::string())
        .Bind(7, int64_t{trustedSince != nullptr});
    while (count.Step()) {
        std::string name = count.Text(0);
        if (name == "trusted") {
            // The COUNT(*) row comes back even when trust was not asked, so trustedSince decides
            // whether it means anything.
            trusted = trustedSince ? count.Int(1) > 0 : -1;
            continue;
        }
        // Rows are matched by name because UNION ALL promises no order. A window without a row,
        // such as the names window on a voter's second vote, keeps its 0.
        for (size_t k = 0; k < Windows; ++k) {
            counted[k] = name == windows[k].bound ? count.Int(1) : counted[k];
        }
    }
    if (count.Failed()) {
        error = "cannot count the vote: " + db_.LastError();
        return false;
    }
    count.Reset();
    return true;
}

// A bound that has refused nothing has no row and so is missing from the list, not listed with 0.
std::vector<RefusedCount> LoadRefusedCounts(Database& db) {
    std::vector<RefusedCount> counts;
    Statement& rows = db.Cached("SELECT bound, count FROM refused_votes ORDER BY bound");
    while (rows.Step()) {
        counts.push_back({rows.Text(0), rows.Int(1)});
    }
    rows.Reset();
    return counts;
}

} // namespace voxserver

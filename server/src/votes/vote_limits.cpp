#include "votes/vote_limits.h"

#include <arpa/inet.h>

#include "storage/database.h"

namespace voxserver {
namespace {

constexpr int64_t Minute = 60;
constexpr int64_t Day = 86400;
// Windows older than this are of no bound any more.
constexpr int64_t KeptFor = 2 * Day;

constexpr char CountSql[] =
    "INSERT INTO vote_counts (bound, subject, window_start, count) "
    "VALUES ('address-minute', ?1, ?2, 1), ('address-day', ?1, ?3, 1), ('email-day', ?4, ?3, 1) "
    "ON CONFLICT (bound, subject, window_start) DO UPDATE SET count = vote_counts.count + 1 "
    "RETURNING bound, count";
constexpr char RefusedSql[] = "INSERT INTO refused_votes (bound, count) VALUES (?, 1) "
                              "ON CONFLICT (bound) DO UPDATE SET count = refused_votes.count + 1";

} // namespace

std::string LimitSubject(std::string_view clientAddress) {
    std::string text(clientAddress);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
        return text;
    }
    // An IPv4 address written as IPv6 (::ffff:a.b.c.d) is that IPv4 address.
    static const uint8_t Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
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

bool LimitCounter::Count(const VoteLimits& limits, const std::string& client,
                         const std::string& email, int64_t now, LimitVerdict& verdict,
                         std::string& error) {
    verdict = {};
    if (!limits.Any()) {
        return true;
    }
    if (!count_) {
        count_ = std::make_unique<Statement>(db_, CountSql);
        refused_ = std::make_unique<Statement>(db_, RefusedSql);
    }
    if (now / 3600 != prunedHour_) {
        Statement prune(db_, "DELETE FROM vote_counts WHERE window_start < ?");
        if (!prune.Bind(1, now - KeptFor).Run()) {
            error = "cannot prune the vote counts: " + db_.LastError();
            return false;
        }
        prunedHour_ = now / 3600;
    }
    Statement& count = *count_;
    count.Reset();
    count.Bind(1, LimitSubject(client)).Bind(2, now - now % Minute).Bind(3, now - now % Day);
    count.Bind(4, email);
    struct Bound {
        const char* name;
        int64_t limit;
    };
    const Bound bounds[] = {{"address-minute", limits.perAddressMinute},
                            {"address-day", limits.perAddressDay},
                            {"email-day", limits.perEmailDay}};
    while (count.Step()) {
        std::string name = count.Text(0);
        int64_t counted = count.Int(1);
        for (const Bound& bound : bounds) {
            if (name == bound.name && bound.limit > 0 && counted > bound.limit &&
                !verdict.Refused()) {
                verdict = {bound.name, bound.limit, counted == bound.limit + 1};
            }
        }
    }
    if (count.Failed()) {
        error = "cannot count the vote: " + db_.LastError();
        return false;
    }
    count.Reset();
    if (verdict.Refused()) {
        refused_->Reset();
        if (!refused_->Bind(1, verdict.bound).Run()) {
            error = "cannot count the refusal: " + db_.LastError();
            return false;
        }
    }
    return true;
}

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

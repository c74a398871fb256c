// Bounds on how many votes one client address and one e-mail address may post: counted in the
// database, in fixed windows, so that every server of a shared database keeps the same counts.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace voxserver {

class Database;
class Statement;

// 0: no bound.
struct VoteLimits {
    int64_t perAddressMinute = 0; // votes from one client address (an IPv6 /64) in a minute
    int64_t perAddressDay = 0;    // the same in a day (UTC)
    int64_t perEmailDay = 0;      // votes in one voter's name in a day
    // E-mail addresses whose first vote of the day came from one client address: names, where
    // the bound on votes counts votes (a voter votes on several actions).
    int64_t emailsPerAddressDay = 0;
    bool Any() const {
        return perAddressMinute > 0 || perAddressDay > 0 || perEmailDay > 0 ||
               emailsPerAddressDay > 0;
    }
};

// The bounds serve applies unless told otherwise (server/README.md says why these).
inline VoteLimits DefaultVoteLimits() {
    return {300, 10000, 20, 2000};
}

// The bound a vote went over; none while it is within every bound.
struct LimitVerdict {
    // "address-minute", "address-day", "email-day", "address-emails-day"
    const char* bound = nullptr;
    int64_t limit = 0;
    // The first vote refused in this window: the one to log.
    bool firstInWindow = false;
    // Asked with the counts (PostgreSQL, one exchange for both): whether the voter confirmed a
    // vote after the time given.
    bool trustRead = false;
    bool trusted = false;
    bool Refused() const { return bound != nullptr; }
};

// What the bounds count a client by: an IPv4 address, or the /64 network of an IPv6 address
// (one subscriber's share); any other text as it stands.
std::string LimitSubject(std::string_view clientAddress);

struct Window;

// Counts votes for the writer: in the database when it may be shared (PostgreSQL), so that
// every server counts alike; in memory for an SQLite file, which one server serves (a restart
// starts the windows again).
class LimitCounter {
  public:
    explicit LimitCounter(Database& db);
    ~LimitCounter();
    // Counts the vote in each of its windows (refused votes count too: a client that keeps
    // posting stays refused until its window ends) and says whether it went over a bound.
    // Runs in the caller's transaction; false when the database failed. trustedSince: on
    // PostgreSQL, also read whether email confirmed after it (verdict.trustRead).
    bool Count(const VoteLimits& limits, const std::string& client, const std::string& email,
               int64_t now, LimitVerdict& verdict, std::string& error,
               const std::string* trustedSince = nullptr);

  private:
    static constexpr size_t Windows = 4;
    bool CountHere(const Window (&windows)[Windows], int64_t now, int64_t (&counted)[Windows]);
    // trusted: -1 when not asked (trustedSince null), else 0 or 1.
    bool CountShared(const Window (&windows)[Windows], int64_t now, int64_t (&counted)[Windows],
                     const std::string* trustedSince, int64_t& trusted, std::string& error);
    // A name refused over its client address's names is new again at its next vote.
    bool Uncount(const Window& email, std::string& error);

    struct Key {
        std::string bound;
        std::string subject;
        int64_t start;
        auto operator<=>(const Key&) const = default;
    };
    Database& db_;
    std::unique_ptr<Statement> count_;
    std::unique_ptr<Statement> refused_;
    std::unique_ptr<Statement> uncount_;
    std::map<Key, int64_t> counts_;
    int64_t prunedHour_ = -1;
};

struct RefusedCount {
    std::string bound;
    int64_t count = 0;
};
// The votes refused over each bound since the database was made.
std::vector<RefusedCount> LoadRefusedCounts(Database& db);

} // namespace voxserver

// A small campaign whose actions ask their voters to confirm by e-mail (and one that does not),
// served with a clock the test moves, and votes posted as the program posts them.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "test_server.h"
#include "vote_fixture.h"
#include "wire/vote_form.h"

namespace voxserver {

inline constexpr char TrustCampaign[] = R"(
[recipient sen1]
name = Senator Jane Roe
address = jane.roe@senate.example

[action river1]
title = Clean rivers by 2030
confirm = yes
recipient = Senator Jane Roe~sen1~1

[action air1]
title = Clean air near schools
confirm = yes
recipient = Senator Jane Roe~sen1~1

[action soil1]
title = Healthy soil for farms
confirm = yes
recipient = Senator Jane Roe~sen1~1

[action park1]
title = Open the city parks at night
recipient = Senator Jane Roe~sen1~1
)";

// 2027-01-04T12:00:00Z: the middle of a day and of a minute's start.
inline constexpr int64_t TrustEpoch = 1799064000;

class TrustFixture {
  public:
    explicit TrustFixture(const std::string& name = "trust");
    // A server on the database with the test's clock; publicUrl given.
    ServerOptions Options(const VoteLimits& limits = {}) const;
    std::unique_ptr<RunningServer> Start(const VoteLimits& limits = {}, FILE* log = nullptr);
    // Posts the program's vote on action as email, from the loopback address from; the raw
    // reply.
    std::string Vote(int port, const std::string& action, const std::string& email,
                     const char* from = "127.0.0.1") const;
    Database& Db() { return *db_; }
    // Waits (5 s at most) until the server has given every vote waiting for its voter's
    // confirmation its link; false (and a failure) when it has not.
    bool LinksMade();
    // The rows of the outbox once the links are made: "purpose to", in order.
    std::vector<std::string> Outbox();
    // The link's "ID-TOKEN" of the newest confirmation e-mail to email once the links are made;
    // "" when none.
    std::string TokenSentTo(const std::string& email);
    // The HTTP status of a raw reply, 0 when none.
    static int Status(const std::string& raw);

    TempFolder folder;
    std::string location;
    Campaign campaign;
    std::shared_ptr<std::atomic<int64_t>> clock =
        std::make_shared<std::atomic<int64_t>>(TrustEpoch);

  private:
    std::unique_ptr<Database> db_;
};

} // namespace voxserver

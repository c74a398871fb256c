/*
 * Publishes a small campaign in a temporary database, runs servers on it, posts votes to them over
 * loopback and reads back what they stored. The fixture's own handle and the servers meet in the
 * database at location, so queries here see the servers' work. The servers also share the
 * fixture's atomic clock: a test that moves it moves the time of servers already running. Outbox
 * and TokenSentTo wait for LinksMade before they read, since a vote may still lack its
 * confirmation when its reply arrives.
 */
#include "trust_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "campaign/campaign_store.h"
#include "storage/database.h"

namespace voxserver {

// The campaign is loaded back from the database after publishing, so Vote looks actions up among
// the published items.
TrustFixture::TrustFixture(const std::string& name) : location(folder.Db(name)) {
    db_ = OpenOrDie(location);
    CampaignFile file;
    std::string error;
    EXPECT_TRUE(ParseCampaignFile(TrustCampaign, file, error)) << error;
    EXPECT_TRUE(PublishCampaign(*db_, file, error)) << error;
    EXPECT_TRUE(LoadCampaign(*db_, campaign, error)) << error;
}

ServerOptions TrustFixture::Options(const VoteLimits& limits) const {
    ServerOptions options = TestServerOptions(location);
    options.votePolicy.confirmation.publicUrl = "https://vote.narvel.example";
    options.votePolicy.limits = limits;
    // The lambda holds its own shared_ptr, so the clock lives as long as any copy of the options.
    auto now = clock;
    options.votePolicy.clock = [now] { return now->load(); };
    return options;
}

std::unique_ptr<RunningServer> TrustFixture::Start(const VoteLimits& limits, FILE* log) {
    ServerOptions options = Options(limits);
    options.log = log;
    return std::make_unique<RunningServer>(options);
}

std::string TrustFixture::Vote(int port, const std::string& action, const std::string& email,
                               const char* from) const {
    const PublishedItem* item = campaign.FindAction(action);
    EXPECT_NE(item, nullptr) << action;
    // EXPECT_NE records the failure but does not leave the function, so null must be stopped here.
    if (!item) {
        return "";
    }
    Activist activist = SampleActivist(email.c_str());
    bool checked[5] = {true, false, false, false, false};
    std::string body = ProgramVoteBody(item->item, activist, 1, checked);
    constexpr char HostPort[] = "127.0.0.1:18080";
    std::string request(VotePostCapacity(body.size(), HostPort), '\0');
    request.resize(
        BuildVotePost(request.data(), request.size(), body.data(), body.size(), HostPort));
    return RawExchange(port, request, from);
}

bool TrustFixture::LinksMade() {
    // 500 tries with 10 ms of sleep make up the 5 s; a query that fails just uses up a try.
    for (int tries = 0; tries < 500; ++tries) {
        Statement waiting(*db_, "SELECT COUNT(*) FROM votes WHERE confirmed = 0 AND "
                                "confirmation_id IS NULL");
        if (waiting.Step() && waiting.Int(0) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "votes still wait for their confirmation links after 5 s";
    return false;
}

std::vector<std::string> TrustFixture::Outbox() {
    // On a timeout the failure is already recorded, and the rows present are still returned.
    LinksMade();
    std::vector<std::string> rows;
    Statement read(*db_, "SELECT purpose, recipient_address FROM outbox ORDER BY id");
    while (read.Step()) {
        rows.push_back(read.Text(0) + " " + read.Text(1));
    }
    return rows;
}

std::string TrustFixture::TokenSentTo(const std::string& email) {
    LinksMade();
    Statement read(*db_, "SELECT body FROM outbox WHERE purpose = 'confirmation' AND "
                         "recipient_address = ? ORDER BY id DESC LIMIT 1");
    if (!read.Bind(1, email).Step()) {
        return "";
    }
    std::string body = read.Text(0);
    const std::string link = "https://vote.narvel.example/confirm?t=";
    size_t at = body.find(link);
    if (at == std::string::npos) {
        return "";
    }
    size_t start = at + link.size();
    // Without a newline after the link, find gives npos, and the huge count makes substr run to
    // the end of the body.
    return body.substr(start, body.find('\n', start) - start);
}

int TrustFixture::Status(const std::string& raw) {
    // "HTTP/1.1 " is nine characters long, so "HTTP/1.1 429 ..." gives 429.
    return raw.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(raw.substr(9, 3).c_str()) : 0;
}

} // namespace voxserver

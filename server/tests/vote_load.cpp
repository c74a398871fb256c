/*
 * Puts a server under votes from several client threads and afterwards checks in the database that
 * each invitation belongs to its sender. The addresses carry the proof: a friend's address
 * contains the local part of the voter who named it, so AuditInvitations needs no list of what was
 * sent. PostVoteLoad sorts the replies by their status word into one tally shared by the threads.
 * The audit must get the same VoteLoad as the posting, because tag and friendsPerVote decide which
 * rows it reads and accepts.
 */
#include "vote_load.h"

#include <mutex>
#include <thread>

#include "model/activist.h"
#include "storage/database.h"
#include "test_server.h"
#include "text/bounded_text.h"
#include "text/web_text.h"
#include "vote_fixture.h"
#include "wire/vote_form.h"

namespace voxserver {
namespace {

// Only the text of the request names this port; the connection goes to the port the caller passes.
constexpr char HostPort[] = "127.0.0.1:18080";

// Tag "load", client 2 and vote 7 give "loadc2v7".
std::string VoterLocalPart(const VoteLoad& load, int client, int vote) {
    return load.tag + "c" + std::to_string(client) + "v" + std::to_string(vote);
}

} // namespace

std::string LoadVoter(const VoteLoad& load, int client, int vote) {
    return VoterLocalPart(load, client, vote) + "@voters.example";
}

std::string LoadFriend(const VoteLoad& load, int client, int vote, int k) {
    return "friend" + std::to_string(k) + ".of." + VoterLocalPart(load, client, vote) +
           "@invited.example";
}

std::string ReplyWord(const std::string& raw) {
    size_t body = raw.find("\r\n\r\n");
    // A refusal with status 429 yields "" even though its body starts with a word, so PostVoteLoad
    // counts it under other.
    if (raw.rfind("HTTP/1.1 200 ", 0) != 0 || body == std::string::npos) {
        return "";
    }
    size_t end = raw.find("\r\n", body + 4);
    return raw.substr(body + 4, end == std::string::npos ? std::string::npos : end - body - 4);
}

std::string PostProgramVote(int port, const std::string& body) {
    std::string request(VotePostCapacity(body.size(), HostPort), '\0');
    request.resize(
        BuildVotePost(request.data(), request.size(), body.data(), body.size(), HostPort));
    return RawExchange(port, request);
}

LoadReplies PostVoteLoad(int port, const CampaignItem& action, const VoteLoad& load) {
    LoadReplies replies;
    std::mutex mutex;
    std::vector<std::thread> clients;
    for (int c = 0; c < load.clients; ++c) {
        // c is captured by value because the loop goes on changing it; the references stay valid
        // because the threads are joined before this function returns.
        clients.emplace_back([&, c] {
            for (int v = 0; v < load.votesPerClient; ++v) {
                std::string voter = LoadVoter(load, c, v);
                std::string friends;
                for (int k = 0; k < load.friendsPerVote; ++k) {
                    friends += LoadFriend(load, c, v, k) + "\r\n";
                }
                Activist activist = SampleActivist(voter.c_str());
                bool checked[5] = {true, true, true, true, true};
                std::string body = ProgramVoteBody(action, activist, 1, checked, "From the load.",
                                                   friends.c_str());
                std::string raw = PostProgramVote(port, body);
                std::string word = ReplyWord(raw);
                // The lock is taken after the exchange, so the posts overlap and only the tally is
                // serialized.
                std::lock_guard<std::mutex> lock(mutex);
                if (word == "OK") {
                    ++replies.stored;
                    replies.acknowledged.push_back(voter);
                } else if (word == "VOTED") {
                    ++replies.duplicate;
                } else {
                    if (replies.other++ == 0) {
                        replies.firstOther = raw.substr(0, 300);
                    }
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    return replies;
}

InvitationAudit AuditInvitations(Database& db, const VoteLoad& load) {
    InvitationAudit audit;
    Statement rows(db, "SELECT i.address, v.email FROM invitations i "
                       "JOIN votes v ON v.id = i.vote_id WHERE v.email LIKE ?");
    // The c after the tag keeps the voters of a tag such as "load2" out of an audit of "load".
    rows.Bind(1, load.tag + "c%@voters.example");
    while (rows.Step()) {
        ++audit.invitations;
        std::string address = rows.Text(0);
        std::string voter = rows.Text(1);
        std::string local = voter.substr(0, voter.find('@'));
        // friendK.of.<voter's local part>@invited.example, with K below the friends sent.
        std::string suffix = ".of." + local + "@invited.example";
        // The size test comes before the subtraction, which would wrap around for an address
        // shorter than the suffix.
        bool own = address.rfind("friend", 0) == 0 && address.size() > suffix.size() &&
                   address.compare(address.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (own) {
            std::string k = address.substr(6, address.size() - suffix.size() - 6);
            // The digit and length tests run before std::stoi, which throws on text without a
            // number and on values too large for an int.
            own = !k.empty() && k.find_first_not_of("0123456789") == std::string::npos &&
                  k.size() < 6 && std::stoi(k) < load.friendsPerVote;
        }
        if (!own && audit.misfiled++ == 0) {
            audit.firstMisfiled = address + " under " + voter;
        }
    }
    // A query that broke off must not look like a clean audit, so misfiled becomes -1 instead of
    // staying 0.
    if (rows.Failed()) {
        audit.misfiled = -1;
        audit.firstMisfiled = db.LastError();
    }
    return audit;
}

} // namespace voxserver

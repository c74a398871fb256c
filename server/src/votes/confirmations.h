// Votes that wait for their voter's confirmation: a voter who has not confirmed recently gets
// one e-mail with a link carrying a random token (only its hash is stored); opening the link
// shows the waiting votes and a button, and pressing it confirms them all and releases their
// forwarding. A voter who confirmed is trusted for a while and not asked again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "votes/vote_intake.h"

namespace voxserver {

class Database;
class Statement;

struct ConfirmationSettings {
    // The server as voters reach it ("https://vote.narvel.example"): the link's base.
    std::string publicUrl;
    int64_t tokenLifetime = 48 * 3600; // seconds a link stays valid
    int64_t trustPeriod = 180 * 86400; // seconds a confirmed sender is not asked again; 0: asked
                                       // for every vote
};

inline constexpr char ConfirmPath[] = "/confirm";

// 32 random bytes as 64 hex digits.
std::string NewConfirmationToken();
// The stored form of a token: its BLAKE2b hash in hex; empty when token is not 64 hex digits.
std::string ConfirmationTokenHash(std::string_view token);
// A link's "ID-TOKEN": the confirmation's id, by which it is found (an index of random hashes
// would have each vote write a page of its own), and its token's hash, which must match.
bool ReadConfirmationLink(std::string_view link, int64_t& id, std::string& hash);
// UTC time in the schema's text form, "2027-01-03T10:15:00Z".
std::string UtcText(int64_t seconds);

// Whether email confirmed a vote within the trust period.
bool SenderTrusted(Database& db, const ConfirmationSettings& settings, const std::string& email,
                   int64_t now, bool& trusted, std::string& error);

// A vote waiting for its voter's confirmation is stored without its link, and the link and its
// e-mail are made after the vote's commit, for many votes at once: the vote's own transaction
// stays as short as an unconfirmed vote's can be.
enum class LinkRound { Done, More, Busy, Failed };
// In one transaction of its own, the oldest votes (up to max) waiting for their link: each
// voter's join the voter's open confirmation, or one is opened and its one e-mail queued; a
// voter who confirmed meanwhile has them released at once. More: others still wait. Busy: on
// PostgreSQL another server is at it; one server at a time, so that no voter gets two links.
LinkRound LinkWaitingVotes(Database& db, const ConfirmationSettings& settings, int64_t now,
                           size_t max, std::string& error);
// The same inside a transaction the caller holds (and rolls back to before it on Failed): on
// SQLite, whose one writer holds the database from its votes' storing to their commit, the
// links of a batch's votes are made in the batch's own transaction.
LinkRound LinkWaitingVotesHere(Database& db, const ConfirmationSettings& settings, int64_t now,
                               size_t max, std::string& error);

enum class ConfirmationState { Open, Confirmed, Used, Expired, Unknown, Failed };

struct WaitingVote {
    std::string questionCode;
    std::string title;
    std::string vote;
};

struct ConfirmationView {
    ConfirmationState state = ConfirmationState::Unknown;
    std::vector<WaitingVote> votes;
    std::string confirmedAt; // when Used
};

// What a link stands for, without changing anything (the page shown to GET).
ConfirmationView LookUpConfirmation(Database& db, std::string_view link, int64_t now);
// Confirms the link's votes in a transaction of its own: they count as confirmed, their
// messages go to the outbox and the web form list, and the sender is trusted. Exactly once:
// a link already used answers Used.
ConfirmationView Confirm(Database& db, std::string_view link, int64_t now, std::string& error);

} // namespace voxserver

// The public status page: the tallies with their chart, what the feed carries and what waits,
// and the current release. No contact details; the tallies given are already the published ones
// (LoadPublishedTallies).
#pragma once
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "campaign/feed_builder.h"
#include "votes/district_tallies.h"
#include "votes/exports.h"
#include "votes/vote_limits.h"

namespace voxserver {

// currentFeed: the feed of a program of the current release (or of any, without one);
// olderFeed: the feed of an older program, which the upgrade is offered first.
// moreSections: HTML placed after the tallies (the votes by district).
std::string StatusPage(const Campaign& campaign, const BuiltFeed& currentFeed,
                       const BuiltFeed& olderFeed, const std::vector<QuestionTally>& tallies,
                       int64_t threshold, const std::string& moreSections = "");
// Yes and No bars for each question, labelled with its code and title, counts and shares.
std::string TallyChart(const std::vector<QuestionTally>& tallies);
// The votes by district, placed after the tallies.
std::string DistrictTallyTable(const std::vector<QuestionDistricts>& tallies);

// The votes refused over each bound on votes, placed after the tallies.
std::string RefusedVotesSection(const std::vector<RefusedCount>& refused);

// "1 vote", "12 votes".
std::string Votes(int64_t count);
// The share of part in whole in whole percent, rounded: "60%"; "-" when whole is 0.
std::string Share(int64_t part, int64_t whole);

} // namespace voxserver

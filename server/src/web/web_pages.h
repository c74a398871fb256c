// The HTML pages the program opens in the browser, the status page, and the replies to a vote.
// Pages are in windows-1252, the code page of the program's texts; every value that comes from
// a request is escaped.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "campaign/campaign.h"
#include "votes/vote_intake.h"

namespace voxserver {

using Query = std::map<std::string, std::string>;

inline constexpr char HtmlType[] = "text/html; charset=windows-1252";

std::string HtmlEscape(std::string_view text);
// A whole page of the site: its title, the body given, and the links to the other pages.
std::string Page(std::string_view title, const std::string& body);

// The action's full page with the vote form prefilled from the query (the program's form body);
// the index of current actions when the query names none of them.
std::string ForwardPage(const Campaign& campaign, const Query& query);
std::string IndexPage(const Campaign& campaign);
std::string ActionHelpPage();
std::string ContactHelpPage();

// AwaitingConfirmation: stored, and forwarded once the voter confirms by the e-mail's link.
// AwaitingLink: the same, answered before the link is made (StoreOutcome::AwaitingLink).
enum class VoteReply { Stored, Duplicate, Closed, Malformed, AwaitingConfirmation, AwaitingLink };

// The reply the program reads: a short status line (never beginning with 'D' or 'd', which the
// program would take for a feed), CR LF, and the message in light markup.
std::string ProgramReply(VoteReply kind, const VoteSubmission& vote, const CampaignItem* action);
// The same answer as a page, for a vote sent from the web form.
std::string WebReply(VoteReply kind, const VoteSubmission& vote, const CampaignItem* action,
                     const std::string& problem);

} // namespace voxserver

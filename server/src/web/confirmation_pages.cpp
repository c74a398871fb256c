/*
 * Builds the HTML and HTTP status for both steps of a confirmation, choosing by the state in the
 * view it is given. Each public function accepts one state, Open for the question and Confirmed
 * for the thanks, and passes the others to Refusal. Nothing here changes a vote: for the POST, the
 * caller must have done the confirming before it asks for the page. Text from the view and the
 * token goes through HtmlEscape before it enters the markup.
 */
#include "web/confirmation_pages.h"

#include "web/web_pages.h"

namespace voxserver {
namespace {

// One list item per vote, in the view's order; an empty view still gives a complete, empty list.
std::string VoteList(const ConfirmationView& view) {
    std::string list = "<ul id=\"votes\">\n";
    for (const WaitingVote& vote : view.votes) {
        list += "<li>" + HtmlEscape(vote.vote) + " on &quot;" + HtmlEscape(vote.title) +
                "&quot;</li>\n";
    }
    return list + "</ul>\n";
}

// A link that confirms nothing now, and why.
ConfirmationAnswer Refusal(const ConfirmationView& view) {
    // The status tells the cases apart for programs: 410 for a link that was good once, 503 for a
    // failure that may pass, 404 for the rest.
    switch (view.state) {
    case ConfirmationState::Used:
        // The date is printed as it stands with "(UTC)" after it, so the view must carry
        // confirmedAt in UTC for this state.
        return {410,
                Page("Link already used",
                     "<h1>This link has already been used</h1>\n<p id=\"reason\">The votes "
                     "it stands for were confirmed on " +
                         HtmlEscape(view.confirmedAt) +
                         " (UTC) and are forwarded; a link confirms once.</p>\n" + VoteList(view))};
    case ConfirmationState::Expired:
        return {410, Page("Link expired",
                          "<h1>This link has expired</h1>\n<p id=\"reason\">A confirmation link "
                          "is valid for a limited time only (48 hours unless the organisation "
                          "chose otherwise). The votes it stood for stay unconfirmed and "
                          "are not forwarded to anyone.</p>\n" +
                              VoteList(view))};
    case ConfirmationState::Failed:
        // No vote list here, unlike the two cases above: the page only asks for another try.
        return {503, Page("Please try again",
                          "<h1>Your votes could not be confirmed just now</h1>\n<p "
                          "id=\"reason\">Please open the link again in a few minutes.</p>\n")};
    // Takes any state without a case of its own, so a view still Open that reaches ConfirmedPage
    // is answered here too.
    default:
        return {404, Page("Link not valid",
                          "<h1>This confirmation link is not valid</h1>\n<p id=\"reason\">No "
                          "vote waits for it. Please check that the whole link was copied from "
                          "the e-mail.</p>\n")};
    }
}

} // namespace

ConfirmationAnswer ConfirmationPage(const ConfirmationView& view, const std::string& token) {
    // The form is built only for an Open view; its hidden field "t" carries the token back in the
    // POST.
    if (view.state != ConfirmationState::Open) {
        return Refusal(view);
    }
    // Opening the link shows this page only: mail filters that fetch links ahead of their
    // reader cannot confirm a vote, the button (a POST) does.
    std::string body = "<h1>Please confirm your vote</h1>\n<p>These votes were sent in your "
                       "name and wait for your confirmation:</p>\n" +
                       VoteList(view) + "<form method=\"post\" action=\"" +
                       std::string(ConfirmPath) + "\"><input type=\"hidden\" name=\"t\" value=\"" +
                       HtmlEscape(token) +
                       "\"><p><button type=\"submit\" id=\"confirm\">Confirm my vote</button>"
                       "</p></form>\n<p>Once confirmed they are forwarded to their recipients. "
                       "If you did not vote, close this page: nothing is forwarded in your "
                       "name.</p>\n";
    return {200, Page("Please confirm your vote", body)};
}

ConfirmationAnswer ConfirmedPage(const ConfirmationView& view, int64_t trustPeriod) {
    // A second press of the button that yields a Used view gets the 410 page with the earlier
    // date, not a second thank-you.
    if (view.state != ConfirmationState::Confirmed) {
        return Refusal(view);
    }
    // Without a trust period every vote is asked about: the page must not promise otherwise.
    const char* next = trustPeriod > 0
                           ? "<p>Your next votes are forwarded without asking you again.</p>\n"
                           : "<p>Each of your next votes asks for its own confirmation.</p>\n";
    return {200, Page("Thank you: your vote is confirmed",
                      "<h1>Thank you: your vote is confirmed</h1>\n<p id=\"reason\">These votes "
                      "now count as confirmed and are forwarded to their recipients:</p>\n" +
                          VoteList(view) + next)};
}

} // namespace voxserver

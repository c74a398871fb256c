/*
 * Builds the campaign's status page and its sections as HTML strings, with an SVG bar chart of the
 * votes. StatusPage joins the sections in their order on the page and hands the result to Page;
 * the refused votes and the district table are separate fragments for a caller to place. Small
 * helpers word counts and shares alike wherever they appear. Nothing is kept between calls: the
 * figures come in as arguments, and names and titles are escaped at the point where they enter the
 * markup.
 */
#include "web/status_page.h"

#include <algorithm>

#include "web/web_pages.h"

namespace voxserver {
namespace {

// In bytes, and for the title alone: the question's code comes on top of it.
constexpr size_t ChartTitleMax = 64;

// A title of 70 bytes keeps its first 61 and gets three dots, 64 in all. The result is plain text:
// TallyChart escapes it after the cut, so no HTML entity is cut in two.
std::string Label(const QuestionTally& tally) {
    std::string title = tally.title.size() > ChartTitleMax
                            ? tally.title.substr(0, ChartTitleMax - 3) + "..."
                            : tally.title;
    return tally.code + ": " + title;
}

// "Yes 9 (69%)"; without votes yet, "Yes 0".
std::string Counted(const char* answer, int64_t count, int64_t total) {
    std::string text = std::string(answer) + " " + std::to_string(count);
    // Without votes Share would give a dash, so the brackets are left out altogether.
    return total > 0 ? text + " (" + Share(count, total) + ")" : text;
}

// The result points into campaign.items and holds as long as that list is unchanged. A null result
// is an ordinary answer: FeedList takes a placement that names no item for the offer of the
// release.
const PublishedItem* FindItem(const Campaign& campaign, const std::string& name) {
    for (const PublishedItem& item : campaign.items) {
        if (item.item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

std::string FeedList(const Campaign& campaign, const BuiltFeed& feed) {
    std::string out = "<ol>\n";
    for (const FeedPlacement& placement : feed.placements) {
        const PublishedItem* item = FindItem(campaign, placement.name);
        // The release is tested again here, so a placement without an item in a campaign without a
        // release gets an empty version instead of reading through a null.
        std::string what = item ? std::string(KindName(item->item.kind)) + " <b>" +
                                      HtmlEscape(placement.name) +
                                      "</b>: " + HtmlEscape(item->item.title)
                                : "the offer of release " +
                                      HtmlEscape(campaign.release ? campaign.release->version : "");
        // Placements that are not carried stay in the list at their own place, with the reason
        // they wait.
        out += "<li>" + what + " &mdash; " +
               (placement.wait == FeedWait::Carried ? std::string("in the feed")
                                                    : HtmlEscape(FeedWaitReason(placement))) +
               "</li>\n";
    }
    return out + "</ol>\n";
}

// The names are returned raw, in the feed's order; ReleaseSection compares them first and escapes
// them when it writes them.
std::vector<std::string> Waiting(const BuiltFeed& feed) {
    std::vector<std::string> names;
    for (const FeedPlacement& placement : feed.placements) {
        if (placement.wait != FeedWait::Carried) {
            names.push_back(placement.name);
        }
    }
    return names;
}

} // namespace

std::string Votes(int64_t count) {
    return std::to_string(count) + (count == 1 ? " vote" : " votes");
}

// Rounds to the nearest whole percent, halves upwards, by adding half the divisor before dividing:
// 9 of 13 is (900 + 6) / 13 = 69. Both shares can be rounded up, so they need not add up to 100: 1
// and 7 of 8 give 13% and 88%. An empty whole gives a dash, which also keeps the division from a
// zero divisor.
std::string Share(int64_t part, int64_t whole) {
    if (whole <= 0) {
        return "-";
    }
    return std::to_string((part * 100 + whole / 2) / whole) + "%";
}

std::string TallyChart(const std::vector<QuestionTally>& tallies) {
    // A row of 62 holds the label line (16), two bars of 16 with 4 between them, and 10 of space
    // before the next question.
    constexpr int Width = 640, Row = 62, Bar = 16, Label0 = 16, Left = 4;
    // Starts at 1 so that the bar widths below never divide by zero when no one has voted. All
    // questions share this scale, so bars can be compared across them.
    int64_t most = 1;
    for (const QuestionTally& tally : tallies) {
        most = std::max({most, tally.yes, tally.no});
    }
    // Three questions give 3 * 62 + 10 = 196. Each tally takes a full row here, so the loop below
    // must advance y by Row for each one, withheld or not.
    int height = static_cast<int>(tallies.size()) * Row + 10;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(Width) +
                      "\" height=\"" + std::to_string(height) +
                      "\" role=\"img\" aria-label=\"Yes and No votes per question\" "
                      "font-family=\"sans-serif\" font-size=\"12\">\n";
    int y = 4;
    for (const QuestionTally& tally : tallies) {
        int64_t total = tally.yes + tally.no;
        // The longest bar is 640 - 4 - 120 = 516 wide, and the 120 leaves room for the count
        // written after it. With 10 as the highest count, 5 votes make a bar of 258. The division
        // rounds down, so a very small count may have a bar of no width; its number is still
        // written.
        int span = Width - Left - 120;
        int yes = static_cast<int>(tally.yes * span / most);
        int no = static_cast<int>(tally.no * span / most);
        svg += "<text x=\"" + std::to_string(Left) + "\" y=\"" + std::to_string(y + Label0 - 4) +
               "\" font-weight=\"bold\">" + HtmlEscape(Label(tally)) + "</text>";
        // For the first row y is 4, which puts the Yes bar at 20 and the No bar at 40.
        int yesTop = y + Label0, noTop = y + Label0 + Bar + 4;
        // A withheld question shows its label and this note, with neither bars nor numbers, since
        // a bar's width would tell the count as well.
        if (tally.withheld) {
            svg += "<text x=\"" + std::to_string(Left) + "\" y=\"" + std::to_string(yesTop + 12) +
                   "\">too few votes to show</text>\n";
            y += Row;
            continue;
        }
        svg += "<rect x=\"" + std::to_string(Left) + "\" y=\"" + std::to_string(yesTop) +
               "\" width=\"" + std::to_string(yes) + "\" height=\"" + std::to_string(Bar) +
               "\" fill=\"#2e7d32\"/><text x=\"" + std::to_string(Left + yes + 4) + "\" y=\"" +
               std::to_string(yesTop + 12) + "\">" + Counted("Yes", tally.yes, total) + "</text>";
        svg += "<rect x=\"" + std::to_string(Left) + "\" y=\"" + std::to_string(noTop) +
               "\" width=\"" + std::to_string(no) + "\" height=\"" + std::to_string(Bar) +
               "\" fill=\"#c62828\"/><text x=\"" + std::to_string(Left + no + 4) + "\" y=\"" +
               std::to_string(noTop + 12) + "\">" + Counted("No", tally.no, total) + "</text>\n";
        y += Row;
    }
    return svg + "</svg>\n";
}

namespace {

// The table of questions, with their totals.
std::string QuestionTable(const std::vector<QuestionTally>& tallies, int64_t threshold) {
    std::string body = "<table id=\"questions\" border=\"1\" cellpadding=\"4\"><tr>"
                       "<th>Question</th><th>Yes</th><th>No</th><th>Total</th><th>Yes share</th>"
                       "<th>Unconfirmed</th></tr>\n";
    for (const QuestionTally& tally : tallies) {
        // Confirmed votes only as far as the table shows it: the unconfirmed ones have a column of
        // their own and are not added to this total.
        int64_t total = tally.yes + tally.no;
        body += "<tr><td>" + HtmlEscape(tally.code) + ": " + HtmlEscape(tally.title) +
                (tally.published ? "" : " (withdrawn)") + "</td>";
        // With a threshold of 5, none shows as 0, 3 as "fewer than 5 votes" and 5 as 5. Yes and No
        // are summed first, so the column never says which way these votes went.
        int64_t unconfirmed = tally.unconfirmedYes + tally.unconfirmedNo;
        // Unconfirmed votes are told apart only in numbers that tell no one's vote.
        std::string waiting = unconfirmed == 0 || unconfirmed >= threshold
                                  ? std::to_string(unconfirmed)
                                  : "fewer than " + Votes(threshold);
        // The wide cell stands for the Yes, No, Total and share columns, so the unconfirmed cell
        // stays in its column for withheld questions too.
        body +=
            (tally.withheld ? "<td colspan=\"4\">fewer than " + Votes(threshold) + "</td>"
                            : "<td>" + std::to_string(tally.yes) + "</td><td>" +
                                  std::to_string(tally.no) + "</td><td>" + std::to_string(total) +
                                  "</td><td>" + Share(tally.yes, total) + "</td>") +
            "<td>" + waiting + "</td></tr>\n";
    }
    return body + "</table>\n";
}

// The states' tallies, with what they leave out.
std::string StateTable(const std::vector<QuestionTally>& tallies, int64_t threshold) {
    // The threshold is used just to word the explanation. The rows below print the states as they
    // were handed in, so the leaving out and summing up must be done before the tallies get here.
    std::string body = "<h3>By state</h3>\n<p>A state appears from " + Votes(threshold) +
                       " on, and only where no sum or difference of the figures here tells "
                       "fewer votes; the other states are summed as &quot;" +
                       OtherStates +
                       "&quot;. The figures are those of the last count, taken every few "
                       "minutes.</p>\n<table id=\"states\" border=\"1\" cellpadding=\"4\"><tr>"
                       "<th>Question</th><th>State</th><th>Yes</th><th>No</th><th>Total</th>"
                       "</tr>\n";
    // A question without state tallies adds no row.
    for (const QuestionTally& tally : tallies) {
        for (const StateTally& state : tally.states) {
            body += "<tr><td>" + HtmlEscape(tally.code) + "</td><td>" + HtmlEscape(state.state) +
                    "</td><td>" + std::to_string(state.yes) + "</td><td>" +
                    std::to_string(state.no) + "</td><td>" + std::to_string(state.yes + state.no) +
                    "</td></tr>\n";
        }
    }
    return body + "</table>\n";
}

// The current release, and what waits for the older programs it is offered to.
std::string ReleaseSection(const Campaign& campaign, const BuiltFeed& currentFeed,
                           const BuiltFeed& olderFeed) {
    std::string body = "<h2>Program release</h2>\n<p id=\"release\">";
    if (campaign.release) {
        body += "The current release is " + HtmlEscape(campaign.release->version) + " (" +
                std::to_string(campaign.release->program.size()) +
                " bytes). Programs older than it are offered it first";
        // What waits for older programs but not for current ones is what the release offer pushes
        // out. If A and B wait in the older feed and B in the current one, the text names A alone;
        // if nothing is left, the sentence just ends.
        std::vector<std::string> pushedOut = Waiting(olderFeed);
        std::vector<std::string> waitAnyway = Waiting(currentFeed);
        std::string extra;
        for (const std::string& name : pushedOut) {
            if (std::find(waitAnyway.begin(), waitAnyway.end(), name) == waitAnyway.end()) {
                extra += (extra.empty() ? "" : ", ") + HtmlEscape(name);
            }
        }
        body += extra.empty() ? "." : "; for them " + extra + " waits as well.";
    } else {
        body += "No program release is published.";
    }
    return body + "</p>\n";
}

} // namespace

// moreSections is put in as finished HTML, between the vote tables and the feed, so whoever builds
// it must have escaped it. The two feeds should be built from the same campaign, because item
// titles and the release are looked up in it.
std::string StatusPage(const Campaign& campaign, const BuiltFeed& currentFeed,
                       const BuiltFeed& olderFeed, const std::vector<QuestionTally>& tallies,
                       int64_t threshold, const std::string& moreSections) {
    int64_t yes = 0, no = 0;
    for (const QuestionTally& tally : tallies) {
        yes += tally.yes;
        no += tally.no;
    }
    // The counts are of votes, not voters: a person who answered three questions adds three to the
    // total.
    std::string body = "<h1>Campaign status</h1>\n<h2>Votes</h2>\n<p id=\"total\">All questions: " +
                       Votes(yes + no) + ", " + Counted("Yes", yes, yes + no) + ", " +
                       Counted("No", no, yes + no) + ".</p>\n" + TallyChart(tallies);
    body += QuestionTable(tallies, threshold) + StateTable(tallies, threshold);
    body += moreSections + "<h2>The feed</h2>\n<p>What a program " +
            std::string(campaign.release ? "of the current release " : "") +
            "receives now, in this order (six slots, " + std::to_string(FeedBodyBudget) +
            " bytes):</p>\n<div id=\"feed\">" + FeedList(campaign, currentFeed) + "</div>\n";
    body += ReleaseSection(campaign, currentFeed, olderFeed);
    return Page("Campaign status", body);
}

// The total covers each count handed in, while the list names just the bounds in the table below.
// A count under another bound therefore raises the total without a line of its own, and a new
// bound needs an entry here to be listed.
std::string RefusedVotesSection(const std::vector<RefusedCount>& refused) {
    // The bounds as an operator sets them; a bound that never refused is not listed.
    static constexpr std::pair<const char*, const char*> Bounds[] = {
        {"address-minute", "from one client address in a minute"},
        {"address-day", "from one client address in a day"},
        {"email-day", "in one voter's name in a day"},
        {"address-emails-day", "in new e-mail addresses from one client address in a day"},
    };
    int64_t total = 0;
    std::string rows;
    for (const RefusedCount& count : refused) {
        total += count.count;
        for (const auto& [bound, meaning] : Bounds) {
            if (count.bound == bound) {
                rows += "<li>over the votes " + std::string(meaning) + ": " + Votes(count.count) +
                        "</li>\n";
            }
        }
    }
    // The total is written even when it is 0; the list is left out when it would be empty.
    return "<h3>Refused</h3>\n<p id=\"refused\">Votes refused over the bounds on votes: " +
           std::to_string(total) + ".</p>\n" + (rows.empty() ? "" : "<ul>\n" + rows + "</ul>\n");
}

std::string DistrictTallyTable(const std::vector<QuestionDistricts>& tallies) {
    std::string html = "<h2>Votes by district</h2>\n<table border=\"1\" cellpadding=\"4\"><tr>"
                       "<th>Question</th><th>District</th><th>Offices</th><th>Yes</th>"
                       "<th>No</th></tr>\n";
    // Escapes the three texts itself, so its callers pass them raw.
    auto row = [&](const std::string& code, const std::string& district, const std::string& offices,
                   const DistrictTally& tally) {
        html += "<tr><td>" + HtmlEscape(code) + "</td><td>" + HtmlEscape(district) + "</td><td>" +
                HtmlEscape(offices) + "</td><td>" + std::to_string(tally.yes) + "</td><td>" +
                std::to_string(tally.no) + "</td></tr>\n";
    };
    for (const QuestionDistricts& question : tallies) {
        for (const DistrictTally& tally : question.districts) {
            row(question.code, tally.state + " " + tally.district, tally.offices, tally);
        }
        // Districts summed into one come last under their question, and the offices column then
        // tells how many there are, as in "12 districts". With none summed, the row is left out.
        if (question.otherDistricts) {
            row(question.code, "other", std::to_string(question.otherDistricts) + " districts",
                question.other);
        }
    }
    return html + "</table>\n";
}

} // namespace voxserver

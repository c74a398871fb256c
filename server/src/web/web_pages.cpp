/*
 * Builds HTML as strings: each page function gathers its body from the helpers in the unnamed
 * namespace and hands it to Page, which adds the head and the footer links. Nothing here keeps
 * state between calls; the campaign, the query and the vote come in as const references. A body is
 * ready markup by the time it reaches Page, so values are escaped where they are inserted. The
 * replies to a vote start from one plain text, ReplyMessage, which ProgramReply and WebReply each
 * turn into their own markup.
 */
#include "web/web_pages.h"

#include <algorithm>
#include <cstdio>

#include "base/usps_states.h"
#include "campaign/recipient_match.h"
#include "text/web_address.h"
#include "votes/vote_store.h"

namespace voxserver {

// The two parameters are treated differently: title is plain text and is escaped here, body is
// markup and goes in as it stands. A caller that escapes the title first would show the reader
// "&amp;amp;" for an ampersand, and one that passes raw text as the body would have it read as
// tags.
std::string Page(std::string_view title, const std::string& body) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"windows-1252\">"
                       "<meta name=\"viewport\" content=\"width=device-width\">"
                       "<title>";
    page += HtmlEscape(title);
    page += "</title><style>body{font-family:sans-serif;max-width:46em;margin:1em auto;"
            "padding:0 1em;line-height:1.4}label{display:inline-block;min-width:6em}"
            "fieldset{margin:1em 0}textarea{width:100%}</style></head><body>\n";
    page += body;
    page += "\n<hr><p><a href=\"/main_index.php\">Current actions</a> &middot; "
            "<a href=\"/vx_help1.php\">Voting help</a> &middot; "
            "<a href=\"/vx_help2.php\">Contact details help</a></p></body></html>\n";
    return page;
}

namespace {

// Text with its line breaks kept as <br>.
std::string Paragraphs(std::string_view text) {
    // Escaping comes before the line breaks are turned into tags; the other way round the <br>
    // tags themselves would be escaped and shown as text.
    std::string escaped = HtmlEscape(text);
    std::string out = "<p>";
    for (size_t i = 0; i < escaped.size(); ++i) {
        // Dropping CR lets CR LF and a bare LF both give one break: "a\r\nb" becomes
        // "<p>a<br>b</p>".
        if (escaped[i] == '\r') {
            continue;
        }
        out += escaped[i] == '\n' ? std::string("<br>") : std::string(1, escaped[i]);
    }
    return out + "</p>\n";
}

// A missing name and one sent with an empty value both give "". Where the difference matters, as
// for the recipients in VoteForm, the query is asked with count instead.
std::string Lookup(const Query& query, const char* name) {
    auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

// Only the value from the query is escaped; name and label go into the markup unchanged, so they
// have to be literals without special characters, as all the calls in VoteForm pass.
std::string TextInput(const Query& query, const char* name, const char* label, bool required) {
    return "<p><label for=\"" + std::string(name) + "\">" + label + "</label> <input id=\"" + name +
           "\" name=\"" + name + "\" maxlength=\"127\" value=\"" + HtmlEscape(Lookup(query, name)) +
           "\"" + (required ? " required" : "") + "></p>\n";
}

// The title's first choice: none, as the program sends for a record without one.
constexpr const char* NoHonorific[] = {""};

// Writes the <option> elements alone, so that a caller can join several lists within one <select>.
// An empty value is still sent as "", and emptyLabel is only what the reader sees for it. When
// selected matches no value, no option is marked and the browser falls back to the list's first
// choice.
std::string Options(const char* const* values, size_t count, const std::string& selected,
                    const char* emptyLabel) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        std::string value = values[i];
        out += "<option value=\"" + HtmlEscape(value) + "\"" +
               (value == selected ? " selected" : "") + ">" +
               HtmlEscape(value.empty() ? emptyLabel : value) + "</option>";
    }
    return out;
}

// Keeps the order of campaign.items. Without any action the result is an empty list, not an empty
// string.
std::string ActionList(const Campaign& campaign) {
    std::string out = "<ul>\n";
    for (const PublishedItem& published : campaign.items) {
        if (published.item.kind != ItemKind::Action) {
            continue;
        }
        out += "<li><a href=\"/cgi-bin/forward.cgi?qnum=" + HtmlEscape(published.item.name) +
               "\">" + HtmlEscape(published.item.title) + "</a></li>\n";
    }
    return out + "</ul>\n";
}

// recipients: the action's, tailored to the state and ZIP code of the query.
std::string VoteForm(const PublishedItem& action, const std::vector<RecipientEntry>& recipients,
                     const Query& query) {
    const CampaignItem& item = action.item;
    std::string form = "<form method=\"post\" action=\"/cgi-bin/action3.cgi\" "
                       "accept-charset=\"windows-1252\">\n"
                       "<input type=\"hidden\" name=\"qnum\" value=\"" +
                       HtmlEscape(item.name) +
                       "\"><input type=\"hidden\" name=\"tref\" value=\"web\">"
                       "<input type=\"hidden\" name=\"lf\" value=\"1\">\n";
    // The vote is left for the reader to choose: the program's link always carries one, also
    // when its user has not chosen yet.
    form += "<fieldset><legend>Your vote</legend>"
            "<label><input type=\"radio\" name=\"vote\" value=\"Yes\" required> YES</label> "
            "<label><input type=\"radio\" name=\"vote\" value=\"No\"> NO</label></fieldset>\n";
    // An action without recipients gets no recipient fieldset at all, and ReplyMessage then speaks
    // of the campaign's tally instead of forwarding.
    if (!recipients.empty()) {
        // A query that names no recipient at all (a plain link) gets the action's defaults.
        bool anyNamed = query.count("xsub1") || query.count("xsub2");
        for (const RecipientEntry& entry : recipients) {
            anyNamed = anyNamed || query.count(entry.code);
        }
        form += "<fieldset><legend>Recipients</legend>\n";
        // The field names depend on the position. The first three entries are sent under their own
        // code with the value "checked"; the fourth goes as xsub1 and the fifth as xsub2, with the
        // code as the value. So with sen1 in first place the form sends sen1=checked, and with gov
        // in fourth place xsub1=gov.
        for (size_t k = 0; k < recipients.size(); ++k) {
            const RecipientEntry& entry = recipients[k];
            std::string name = k < 3 ? entry.code : (k == 3 ? "xsub1" : "xsub2");
            std::string value = k < 3 ? "checked" : entry.code;
            // Once the query names one recipient, it decides for all of them: with sen1=checked in
            // the query and a second entry sen2 that is ticked by default, sen2 is shown unticked.
            // The defaults in entry.checked count only when nothing is named.
            bool checked = anyNamed ? Lookup(query, name.c_str()) == value : entry.checked;
            form += "<p><label><input type=\"checkbox\" name=\"" + HtmlEscape(name) +
                    "\" value=\"" + HtmlEscape(value) + "\"" + (checked ? " checked" : "") + "> " +
                    HtmlEscape(entry.caption) + "</label></p>\n";
        }
        form += "</fieldset>\n";
    }
    form += "<fieldset><legend>Your contact details</legend>\n";
    form += TextInput(query, "email", "E-mail", true);
    // Two option lists share this select. Without a title in the query, Lookup gives "", which
    // matches the single empty value of NoHonorific, so "(none)" is the one selected.
    form += "<p><label for=\"hon\">Title</label> <select id=\"hon\" name=\"hon\">" +
            Options(NoHonorific, std::size(NoHonorific), Lookup(query, "hon"), "(none)") +
            Options(Honorifics, std::size(Honorifics), Lookup(query, "hon"), "") +
            "</select></p>\n";
    form += TextInput(query, "first", "First", true);
    form += TextInput(query, "last", "Last", true);
    form += TextInput(query, "addr", "Address", true);
    form += TextInput(query, "apt", "Apt", false);
    form += TextInput(query, "city", "City", true);
    // The first option has an empty value, and with required on the select a browser does not send
    // the form until a real state is chosen. A code in the query that is not in UspsStateCodes
    // leaves this option showing.
    form += "<p><label for=\"state\">State</label> <select id=\"state\" name=\"state\" required>"
            "<option value=\"\">(choose)</option>" +
            Options(UspsStateCodes, std::size(UspsStateCodes), Lookup(query, "state"), "") +
            "</select></p>\n";
    form += TextInput(query, "zip5", "ZIP code", true);
    form += TextInput(query, "phone", "Phone", false);
    // The escaped text cannot close the textarea early, even when a comment contains
    // "</textarea>".
    form += "</fieldset>\n<fieldset><legend>Personal comments</legend><textarea name=\"comments\" "
            "rows=\"6\" maxlength=\"4999\">" +
            HtmlEscape(Lookup(query, "comments")) +
            "</textarea></fieldset>\n<fieldset><legend>Friends to invite (e-mail addresses)"
            "</legend><textarea name=\"friends\" rows=\"3\">" +
            HtmlEscape(Lookup(query, "friends")) +
            "</textarea></fieldset>\n<p><button type=\"submit\">Submit Your Vote</button></p>"
            "</form>\n";
    return form;
}

// Returns plain text with '\n' between its sentences' paragraphs and nothing escaped: the callers
// must do that for their own format. action may be null; the text then leaves out the title and
// the recipients. forProgram affects only the length of the title.
std::string ReplyMessage(VoteReply kind, const VoteSubmission& vote, const CampaignItem* action,
                         bool forProgram) {
    switch (kind) {
    case VoteReply::Stored:
    case VoteReply::AwaitingConfirmation:
    case VoteReply::AwaitingLink: {
        std::string names;
        if (action) {
            for (size_t k = 0; k < vote.recipients.size(); ++k) {
                // vote.recipients holds indexes into vote.offered, and one past its end is passed
                // over rather than read.
                if (vote.recipients[k] >= vote.offered.size()) {
                    continue;
                }
                // The separator depends on the position in the list: three recipients read "A, B
                // and C", two read "A and B", and one stands alone.
                const std::string& caption = vote.offered[vote.recipients[k]].caption;
                names +=
                    (k == 0 ? "" : (k + 1 == vote.recipients.size() ? " and " : ", ")) + caption;
            }
        }
        std::string first = vote.first.empty() ? "friend" : vote.first;
        std::string text = "Thank you, " + first + ". Your " + vote.vote + " vote";
        if (action) {
            // The thank-you page holds about a thousand bytes: cut a long title.
            std::string title = action->title.substr(0, forProgram ? 200 : std::string::npos);
            text += " on \"" + title + "\"";
        }
        text += " has been received.";
        // This sentence is returned only for Stored; both awaiting kinds return before it is used.
        // The cuts at 600 bytes here and 400 below keep long recipient lists short. In
        // windows-1252 a character is one byte, so a cut never splits one.
        std::string second = names.empty()
                                 ? "It will be counted in the campaign's tally."
                                 : "It will be forwarded to " + names.substr(0, 600) + ".";
        if (!vote.friends.empty()) {
            second += " Your friends will be invited to take part.";
        }
        if (kind != VoteReply::Stored) {
            // The e-mail's link is the voter's proof of the address; nothing goes before it.
            text += "\nPlease look for our e-mail to " + vote.email +
                    " and open its link to confirm your vote: only then is it counted as "
                    "confirmed" +
                    (names.empty() ? "." : " and forwarded to " + names.substr(0, 400) + ".");
            // Answered before its link: a confirmation of another vote meanwhile makes this
            // one's e-mail unneeded, and none is sent.
            return kind == VoteReply::AwaitingConfirmation
                       ? text
                       : text +
                             " If you confirmed another vote a moment ago, this one needs no "
                             "e-mail: it is confirmed" +
                             (names.empty() ? "" : " and forwarded") + " as well.";
        }
        return text + "\n" + second;
    }
    case VoteReply::Duplicate:
        return "You have already voted on this question.\nYour first vote stands; thank you for "
               "your participation.";
    case VoteReply::Closed:
        return "This action has closed and takes no more votes.\nThank you for your "
               "participation; the next action is on its way.";
    // The text stays general because the reason is not passed in here; WebReply adds it from its
    // own problem parameter.
    case VoteReply::Malformed:
        return "The vote could not be read.";
    }
    // Reached only with a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new VoteReply is left out.
    return "";
}

// Values written into the program's light markup: no tag may come from a voter's text.
std::string NoTags(std::string text) {
    std::replace(text.begin(), text.end(), '<', '(');
    std::replace(text.begin(), text.end(), '>', ')');
    return text;
}

} // namespace

// Works in one pass, so the ampersand of an entity just written is not escaped again. Both kinds
// of quote are covered, which makes the result fit for attribute values as well as for text. Bytes
// above 127 pass through unchanged and keep their windows-1252 meaning. Text must go through once
// only.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ForwardPage(const Campaign& campaign, const Query& query) {
    std::string code = Lookup(query, "qnum");
    const PublishedItem* action = campaign.FindAction(code);
    if (!action) {
        std::string body = "<h1>Current actions</h1>\n";
        // The notice needs a code that was really asked for: an empty qnum and "forwardlink" lead
        // to the list without it.
        if (!code.empty() && code != "forwardlink") {
            body += "<p>The action \"" + HtmlEscape(code) + "\" is not open for votes.</p>\n";
        }
        body += "<p>Choose an action to read it in full and vote:</p>\n" + ActionList(campaign);
        return Page("Current actions", body);
    }
    std::string body =
        "<h1>" + HtmlEscape(action->item.title) + "</h1>\n" + Paragraphs(action->item.text);
    // Escaping keeps the link within its attribute but says nothing of what kind of address it is,
    // so it becomes an href only when IsWebAddress accepts it.
    if (IsWebAddress(action->item.link.c_str())) {
        body += "<p><a href=\"" + HtmlEscape(action->item.link) +
                "\">More about this action</a>"
                "</p>\n";
    }
    // The state and ZIP code from the query pick the offices the recipients are tailored to. On a
    // plain link both are empty strings, and the same call is made with them.
    body += VoteForm(
        *action,
        TailorRecipients(action->item.recipients, campaign.offices,
                         campaign.offices.SetFor(Lookup(query, "state"), Lookup(query, "zip5"))),
        query);
    return Page(action->item.title, body);
}

std::string IndexPage(const Campaign& campaign) {
    std::string body = "<h1>Narvel: current priority actions</h1>\n"
                       "<p>Each action is a question to the people who represent you. Read it, "
                       "answer Yes or No, pick the recipients, and Narvel forwards your answer "
                       "with your comments.</p>\n" +
                       ActionList(campaign);
    // Messages are printed in full below the list of actions, in campaign order. Items of the
    // remaining kinds appear in neither place.
    for (const PublishedItem& published : campaign.items) {
        if (published.item.kind == ItemKind::Message) {
            body += "<h2>" + HtmlEscape(published.item.title) + "</h2>\n" +
                    Paragraphs(published.item.text);
        }
    }
    body += "<p><a href=\"/status\">Campaign tallies</a></p>\n";
    return Page("Narvel: current actions", body);
}

// The body is a literal with its markup already in it and takes no value from outside, so nothing
// in it is escaped.
std::string ActionHelpPage() {
    return Page("How to vote with Voxtally",
                "<h1>How to vote with Voxtally</h1>\n"
                "<ol><li>Pick an action from the <b>Current Priority Actions</b> menu; the first "
                "one you have not voted on opens by itself after each update.</li>\n"
                "<li>Read the question and check <b>YES</b> or <b>NO</b>.</li>\n"
                "<li>Check the recipients who should receive your answer.</li>\n"
                "<li>Add personal comments if you like, and the e-mail addresses of friends "
                "you would like to invite.</li>\n"
                "<li>Press <b>Submit Your Vote</b>. Each question takes one vote per person; "
                "its menu item grays out once you have voted.</li></ol>\n"
                "<p>If the menu stays empty, choose <b>Refresh/Enable Menu Above</b>, or "
                "<b>Reset Connection</b> in the Help menu and try again.</p>");
}

std::string ContactHelpPage() {
    return Page("Your contact details",
                "<h1>Your contact details</h1>\n"
                "<p>Recipients take a vote seriously when it comes from a constituent they can "
                "identify. Voxtally sends your details with each vote, and Narvel uses them only "
                "to forward your votes.</p>\n"
                "<ul><li>E-mail, first and last name, street address, city, state and ZIP code "
                "are required; apartment and phone are optional.</li>\n"
                "<li>Press <b>Add / Update</b> to save. Two people can keep their details in one "
                "installation: click a name in the list to vote as that person.</li>\n"
                "<li><b>Delete</b> removes the highlighted person; <b>Clear</b> empties the "
                "form.</li></ul>");
}

std::string ProgramReply(VoteReply kind, const VoteSubmission& vote, const CampaignItem* action) {
    // Indexed by the numeric value of VoteReply, so the order must follow the enum: 0 Stored, 1
    // Duplicate, 2 Closed, 3 Malformed, and 4 and 5 the two awaiting kinds, which the program sees
    // as a plain OK. A new enumerator needs its entry at the same place.
    static constexpr const char* StatusLines[] = {"OK", "VOTED", "CLOSED", "REFUSED", "OK", "OK"};
    // NoTags has to run before the paragraph tags are added below, or it would turn those into
    // brackets too.
    std::string message = NoTags(ReplyMessage(kind, vote, action, true));
    std::string body = std::string(StatusLines[static_cast<int>(kind)]) + "\r\n<p>";
    // Each '\n' closes one paragraph and opens the next, so a duplicate reads "VOTED", CR LF,
    // "<p>You have already voted on this question.</p>" and then a second paragraph.
    for (char c : message) {
        body += c == '\n' ? std::string("</p>\n<p>") : std::string(1, c);
    }
    // Lines end in a full stop, never in the digit 0 that the program's markup filter drops.
    return body + "</p>\n";
}

// Unlike ProgramReply this escapes the message, through Paragraphs, so a voter's "<" is shown as
// typed and each '\n' becomes a <br>.
std::string WebReply(VoteReply kind, const VoteSubmission& vote, const CampaignItem* action,
                     const std::string& problem) {
    std::string message = ReplyMessage(kind, vote, action, false);
    std::string title = kind == VoteReply::Stored || kind == VoteReply::AwaitingConfirmation ||
                                kind == VoteReply::AwaitingLink
                            ? "Your submission has been completed."
                        : kind == VoteReply::Malformed ? "Your vote could not be sent"
                                                       : "Thank you";
    std::string body = "<h1>" + HtmlEscape(title) + "</h1>\n" + Paragraphs(message);
    // problem is shown for a malformed vote only, and ignored for the other kinds. An empty one
    // leaves the general sentence standing alone.
    if (kind == VoteReply::Malformed && !problem.empty()) {
        body += "<p>The server said: " + HtmlEscape(problem) +
                ". Please go back, correct it and send again.</p>\n";
    }
    return Page(title, body);
}

} // namespace voxserver

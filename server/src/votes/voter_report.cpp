/*
 * Turns the gathered data about one voter into a text report on a stream or into one JSON string.
 * The text path goes down from the voter to each vote, its contact, offices, messages and invited
 * friends, picking fields by column name. The JSON path copies whatever columns a row holds, so a
 * new column shows up there by itself but in the text only once a line is written for it. Stored
 * text is Windows-1252: the export converts it to UTF-8, while the report writes the bytes as they
 * are. No state is kept between calls.
 */
#include "votes/voter_report.h"

#include <nlohmann/json.hpp>

#include "base/windows_1252.h"

namespace voxserver {
namespace {

using Json = nlohmann::ordered_json;

// The ordered JSON type keeps columns in the order of the row. A null column stays a JSON null,
// distinct from an empty text.
Json RowJson(const StoredRow& row) {
    Json object = Json::object();
    for (const StoredField& field : row) {
        if (field.null) {
            object[field.column] = nullptr;
        } else if (field.number) {
            // std::stoll throws on text that does not start with an integer and stops at a decimal
            // point ("2.5" gives 2), so the number mark suits integer columns only.
            object[field.column] = std::stoll(field.value);
        } else {
            // dump() throws on bytes that are not valid UTF-8, so a single unconverted accented
            // letter would cost the voter the whole export.
            object[field.column] = Windows1252ToUtf8(field.value);
        }
    }
    return object;
}

// No rows give an empty array, not null, so a reader of the export can loop over it without a
// test.
Json RowsJson(const std::vector<StoredRow>& rows) {
    Json array = Json::array();
    for (const StoredRow& row : rows) {
        array.push_back(RowJson(row));
    }
    return array;
}

// Text indented under a heading: every line after the first begins with indent.
std::string Indented(std::string text, const std::string& indent) {
    // Trailing line ends go first, or the loop below would leave a last line holding nothing but
    // the indent. With an indent of two spaces, "a\r\nb\r\n" becomes "a", a line feed, two spaces
    // and "b".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            continue;
        }
        out += c;
        if (c == '\n') {
            out += indent;
        }
    }
    return out;
}

// Only 1 takes the bare noun: 0 gives "0 votes", 1 gives "1 vote". It suits nouns whose plural
// just adds an s.
std::string Plural(size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

void PrintContact(const StoredRow& v, std::ostream& out) {
    std::string contact;
    // Empty parts leave no gap: with no title, "Ann" and "Lee" give "Ann Lee", because the space
    // is added only once contact holds something.
    for (const char* part : {"hon", "first", "last"}) {
        const std::string& text = FieldOf(v, part);
        contact += text.empty() ? "" : (contact.empty() ? "" : " ") + text;
    }
    for (const char* part : {"addr", "apt", "city"}) {
        const std::string& text = FieldOf(v, part);
        contact += text.empty() ? "" : ", " + text;
    }
    contact += ", " + FieldOf(v, "state") + " " + FieldOf(v, "zip5");
    if (!FieldOf(v, "phone").empty()) {
        contact += ", phone " + FieldOf(v, "phone");
    }
    out << "  Contact:   " << contact << "\n";
    // The indent is thirteen spaces, the width of the label before the first line, so later lines
    // of a comment stand under it.
    out << "  Comments:  "
        << (FieldOf(v, "comments").empty() ? "(none)"
                                           : Indented(FieldOf(v, "comments"), "             "))
        << "\n";
}

void PrintMessages(const VoterVote& vote, std::ostream& out) {
    out << "  Messages:  " << (vote.messages.empty() ? "(none)" : "") << "\n";
    for (const StoredRow& m : vote.messages) {
        // sent_at is tested before sending_at, so a sent message reads as sent even if its sending
        // time is still filled in. std::stoul throws on an empty text, so attempts must hold a
        // number.
        out << "    #" << FieldOf(m, "id") << " to " << FieldOf(m, "recipient_name") << " <"
            << FieldOf(m, "recipient_address") << ">, made " << FieldOf(m, "created_at") << ": "
            << (!FieldIsNull(m, "sent_at")     ? "sent " + FieldOf(m, "sent_at")
                : FieldIsNull(m, "sending_at") ? std::string("waiting")
                                               : "being sent since " + FieldOf(m, "sending_at"))
            << ", " << Plural(std::stoul(FieldOf(m, "attempts")), "attempt")
            << (FieldOf(m, "last_error").empty() ? "" : ", last error: " + FieldOf(m, "last_error"))
            << "\n      Reply-To: " << FieldOf(m, "reply_to")
            << "\n      Subject: " << FieldOf(m, "subject") << "\n      "
            << Indented(FieldOf(m, "body"), "      ") << "\n";
        // The attempts of all the vote's messages lie in one list; each message picks out its own
        // by comparing the ids as text.
        for (const StoredRow& a : vote.attempts) {
            if (FieldOf(a, "outbox_id") == FieldOf(m, "id")) {
                out << "      Attempt " << FieldOf(a, "attempted_at") << ": "
                    << FieldOf(a, "outcome") << " " << FieldOf(a, "reply_code") << " "
                    << FieldOf(a, "reason") << "\n";
            }
        }
    }
    for (const StoredRow& m : vote.webFormMessages) {
        out << "    #" << FieldOf(m, "id") << " for the web form of "
            << FieldOf(m, "recipient_name") << " (" << FieldOf(m, "web_form") << "), made "
            << FieldOf(m, "created_at")
            << ", delivered by hand\n      Subject: " << FieldOf(m, "subject") << "\n      "
            << Indented(FieldOf(m, "body"), "      ") << "\n";
    }
}

// Held messages are printed apart from the made ones: they wait for the voter's confirmation and
// have no id or sending state to show here.
void PrintVote(const VoterVote& vote, std::ostream& out) {
    const StoredRow& v = vote.vote;
    out << "\nVote " << FieldOf(v, "id") << " on " << FieldOf(v, "question_code") << " \""
        << vote.actionTitle << "\": " << FieldOf(v, "vote") << ", received "
        << FieldOf(v, "received_at") << " (from " << FieldOf(v, "source") << ")\n";
    PrintContact(v, out);
    std::string offices;
    for (const StoredRow& office : vote.offices) {
        offices += (offices.empty() ? "" : ", ") + FieldOf(office, "code");
    }
    out << "  Offices chosen: " << (offices.empty() ? "(none)" : offices) << "\n";
    // Only the text "0" counts as unconfirmed; any other value prints yes.
    out << "  Confirmed: "
        << (FieldOf(v, "confirmed") == "0" ? "no, waiting for the voter's link" : "yes") << "\n";
    for (const StoredRow& m : vote.heldMessages) {
        out << "    held until confirmed: to " << FieldOf(m, "recipient_name") << " <"
            << FieldOf(m, "recipient_address") << ">\n";
    }
    for (const StoredRow& m : vote.heldWebFormMessages) {
        out << "    held until confirmed: the web form of " << FieldOf(m, "recipient_name") << "\n";
    }
    PrintMessages(vote, out);
    out << "  Friends invited: " << (vote.invitations.empty() ? "(none)" : "") << "\n";
    for (const StoredRow& i : vote.invitations) {
        out << "    " << FieldOf(i, "address") << " (" << FieldOf(i, "created_at") << ")\n";
    }
}

} // namespace

void PrintVoterData(const VoterData& data, std::ostream& out) {
    out << "Stored about " << data.email << ": " << Plural(data.votes.size(), "vote") << "\n";
    for (const VoterVote& vote : data.votes) {
        PrintVote(vote, out);
    }
    // With two invitations this reads "2 times, on" followed by both times; with none it is
    // "never" and the loop adds nothing.
    out << "\nInvited as a friend by other voters: "
        << (data.invitedAt.empty() ? "never" : Plural(data.invitedAt.size(), "time") + ", on");
    for (const std::string& at : data.invitedAt) {
        out << " " << at;
    }
    out << "\nOn the list of addresses never invited: " << (data.friendListed ? "yes" : "no")
        << "\nConfirmation links sent: " << (data.confirmations.empty() ? "none" : "") << "\n";
    for (const StoredRow& c : data.confirmations) {
        out << "  #" << FieldOf(c, "id") << " made " << FieldOf(c, "created_at") << ", valid until "
            << FieldOf(c, "expires_at") << ", "
            << (FieldIsNull(c, "confirmed_at") ? "not used"
                                               : "confirmed " + FieldOf(c, "confirmed_at"))
            << "\n";
    }
    out << "Trusted sender: " << (data.trustedSince.empty() ? "no" : "since " + data.trustedSince)
        << "\n";
}

std::string VoterDataJson(const VoterData& data) {
    Json votes = Json::array();
    for (const VoterVote& vote : data.votes) {
        // The vote's own columns come first and the lists are added to the same object. A column
        // that shared a name with one of the keys below would be overwritten by it.
        Json v = RowJson(vote.vote);
        v["action_title"] = Windows1252ToUtf8(vote.actionTitle);
        v["offices"] = RowsJson(vote.offices);
        v["messages"] = RowsJson(vote.messages);
        v["message_attempts"] = RowsJson(vote.attempts);
        v["web_form_messages"] = RowsJson(vote.webFormMessages);
        v["held_messages"] = RowsJson(vote.heldMessages);
        v["held_web_form_messages"] = RowsJson(vote.heldWebFormMessages);
        v["invitations"] = RowsJson(vote.invitations);
        votes.push_back(std::move(v));
    }
    Json invited = Json::array();
    // These times, like trustedSince below, go in unconverted, which holds as long as they are
    // plain ASCII.
    for (const std::string& at : data.invitedAt) {
        invited.push_back(at);
    }
    // Both branches for trusted_since are wrapped in Json because the conditional needs one common
    // type; a voter without that date gets null instead of an empty text.
    Json all = {
        {"email", Windows1252ToUtf8(data.email)},
        {"votes", std::move(votes)},
        {"invited_by_others_at", std::move(invited)},
        {"friend_listed", data.friendListed},
        {"confirmations", RowsJson(data.confirmations)},
        {"trusted_since", data.trustedSince.empty() ? Json(nullptr) : Json(data.trustedSince)}};
    return all.dump(2) + "\n";
}

} // namespace voxserver

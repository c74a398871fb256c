/*
 * Writes database tables as CSV and gathers the Yes and No counts of each action. The Export
 * functions differ only in their query and header; WriteQuery runs the query and passes each value
 * through CsvCell. LoadTallies reads the actions first and then adds the counts of each state to
 * them, and PrintTallies turns such a list into text. The counts leave LoadTallies exact, with
 * withheld still false, so any threshold has to be applied between loading and showing them.
 */
#include "votes/exports.h"

#include <cstdio>
#include <map>

#include "storage/database.h"

namespace voxserver {
namespace {

// The header's length decides how many columns are read from each row, so a query and its header
// must list the same columns in the same order. Rows are written as they are read; on false, out
// may already hold part of the export.
bool WriteQuery(Database& db, const char* sql, const std::vector<const char*>& header,
                std::ostream& out) {
    for (size_t i = 0; i < header.size(); ++i) {
        out << (i ? "," : "") << header[i];
    }
    out << "\r\n";
    Statement rows(db, sql);
    while (rows.Step()) {
        for (size_t i = 0; i < header.size(); ++i) {
            out << (i ? "," : "") << CsvCell(rows.Text(static_cast<int>(i)));
        }
        out << "\r\n";
    }
    // Step ends the loop on an error as well as after the last row, so Failed tells a complete
    // export from one cut short.
    return !rows.Failed() && out.good();
}

} // namespace

std::string CsvCell(std::string_view text) {
    std::string cell;
    // The apostrophe is added before the quoting test so that it lands inside the quotes, where a
    // spreadsheet sees it as the cell's first character. Ordinary values are changed too: a phone
    // number starting with + gets one.
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                          text[0] == '\t' || text[0] == '\r')) {
        cell += '\'';
    }
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    // Doubles each quote inside the cell and wraps the whole: =A1,"x" has become '=A1,"x" above
    // and leaves here as "'=A1,""x""".
    std::string quoted = "\"";
    for (char c : cell) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// One row per vote. The recipients' codes share one cell, separated by spaces in slot order; a
// vote without recipients gets an empty cell through COALESCE.
bool ExportVotes(Database& db, std::ostream& out) {
    return WriteQuery(
        db,
        "SELECT v.id, v.received_at, v.question_code, v.vote, v.email, v.hon, v.first, v.last, "
        "v.addr, v.apt, v.city, v.state, v.zip5, v.phone, "
        "COALESCE((SELECT group_concat(code, ' ') FROM (SELECT code FROM vote_recipients r "
        "WHERE r.vote_id = v.id ORDER BY slot) AS chosen), ''), v.comments, v.source "
        "FROM votes v ORDER BY v.id",
        {"id", "received_at", "question", "vote", "email", "hon", "first", "last", "addr", "apt",
         "city", "state", "zip5", "phone", "recipients", "comments", "source"},
        out);
}

// The name and e-mail columns describe the voter who invited, found through the invitation's vote;
// address is the invited friend's. The inner join leaves out an invitation whose vote row is gone.
bool ExportInvitations(Database& db, std::ostream& out) {
    return WriteQuery(db,
                      "SELECT i.id, i.created_at, i.address, v.email, v.first, v.last, "
                      "v.question_code FROM invitations i JOIN votes v ON v.id = i.vote_id "
                      "ORDER BY i.id",
                      {"id", "created_at", "address", "invited_by", "first", "last", "question"},
                      out);
}

// A message with no sent_at yet is exported with that cell empty, beside its attempts and last
// error.
bool ExportOutbox(Database& db, std::ostream& out) {
    return WriteQuery(db,
                      "SELECT id, created_at, vote_id, recipient_code, recipient_name, "
                      "recipient_address, reply_to, subject, body, COALESCE(sent_at, ''), "
                      "attempts, last_error FROM outbox ORDER BY id",
                      {"id", "created_at", "vote", "recipient_code", "recipient_name",
                       "recipient_address", "reply_to", "subject", "body", "sent_at", "attempts",
                       "last_error"},
                      out);
}

bool ExportInstallations(Database& db, std::ostream& out) {
    return WriteQuery(db,
                      "SELECT serial, first_seen, last_seen, client_time, version, state, zip5, "
                      "auto, requests FROM installations ORDER BY serial",
                      {"serial", "first_seen", "last_seen", "client_time", "version", "state",
                       "zip5", "auto", "requests"},
                      out);
}

// Contact details are read from the vote at export time, while the recipient, subject and body
// come from the stored message. As with invitations, a message needs its vote row to appear.
bool ExportWebFormMessages(Database& db, std::ostream& out) {
    return WriteQuery(db,
                      "SELECT m.id, m.created_at, m.vote_id, m.recipient_code, m.recipient_name, "
                      "m.web_form, v.email, v.hon, v.first, v.last, v.addr, v.apt, v.city, "
                      "v.state, v.zip5, v.phone, m.subject, m.body FROM web_form_messages m "
                      "JOIN votes v ON v.id = m.vote_id ORDER BY m.id",
                      {"id", "created_at", "vote", "recipient_code", "recipient_name", "web_form",
                       "email", "hon", "first", "last", "addr", "apt", "city", "state", "zip5",
                       "phone", "subject", "body"},
                      out);
}

std::vector<QuestionTally> LoadTallies(Database& db) {
    std::vector<QuestionTally> tallies;
    // Maps a code to its position in tallies rather than to a pointer, since push_back may move
    // the elements.
    std::map<std::string, size_t> index;
    // Kept statements: the status page reads these on every request.
    Statement& actions = db.Cached("SELECT code, title, position IS NOT NULL FROM items "
                                   "WHERE kind = 'action' ORDER BY position IS NULL, position, id");
    while (actions.Step()) {
        // Taken before the push_back, so the size is the index the new element will get.
        index[actions.Text(0)] = tallies.size();
        // An action with a null position is not published; the query sorts these last. Actions
        // without votes stay in the list with zero counts.
        tallies.push_back(
            {actions.Text(0), actions.Text(1), actions.Int(2) != 0, 0, 0, {}, false, 0, 0});
    }
    // The running tallies: a row per question and state, however many votes there are, with
    // the changes not yet folded into them (tally_deltas.h).
    Statement& counts = db.Cached(
        "SELECT question_code, state, CAST(SUM(yes) AS BIGINT), CAST(SUM(no) AS BIGINT), "
        "CAST(SUM(unconfirmed_yes) AS BIGINT), CAST(SUM(unconfirmed_no) AS BIGINT) FROM ("
        "SELECT question_code, state, yes, no, unconfirmed_yes, unconfirmed_no FROM tallies "
        "UNION ALL SELECT question_code, state, yes, no, unconfirmed_yes, unconfirmed_no "
        "FROM tally_deltas) t GROUP BY question_code, state "
        "HAVING SUM(yes + no + unconfirmed_yes + unconfirmed_no) > 0 "
        "ORDER BY question_code, state");
    while (counts.Step()) {
        auto found = index.find(counts.Text(0));
        // Counts whose code belongs to no action item are dropped.
        if (found == index.end()) {
            continue;
        }
        QuestionTally& tally = tallies[found->second];
        // Columns 2 and 3 are the confirmed votes, 4 and 5 the unconfirmed ones, which are kept
        // only as totals for the question.
        StateTally state{counts.Text(1), counts.Int(2), counts.Int(3)};
        tally.yes += state.yes;
        tally.no += state.no;
        tally.unconfirmedYes += counts.Int(4);
        tally.unconfirmedNo += counts.Int(5);
        // The query also returns states that have nothing but unconfirmed votes. Those add to the
        // unconfirmed totals above but get no state row, which would read 0 and 0.
        if (state.yes + state.no > 0) {
            tally.states.push_back(state);
        }
    }
    // The statements outlive this call, so both are reset for the next one to run from the start.
    actions.Reset();
    counts.Reset();
    return tallies;
}

void PrintTallies(const std::vector<QuestionTally>& tallies, std::ostream& out) {
    for (const QuestionTally& tally : tallies) {
        char line[160];
        // A withheld tally prints a phrase in place of its counts, so that zeros are not taken for
        // a real result.
        if (tally.withheld) {
            std::snprintf(line, sizeof line, "%-15s  too few votes to show  %s", tally.code.c_str(),
                          tally.published ? "" : "(withdrawn)");
        } else {
            std::snprintf(line, sizeof line, "%-15s  Yes %6lld  No %6lld  %s", tally.code.c_str(),
                          static_cast<long long>(tally.yes), static_cast<long long>(tally.no),
                          tally.published ? "" : "(withdrawn)");
        }
        // The title is streamed rather than formatted into line, so its length cannot cut the
        // counts off.
        out << line << "  " << tally.title << "\n";
        if (tally.unconfirmedYes + tally.unconfirmedNo > 0) {
            std::snprintf(line, sizeof line, "    unconfirmed Yes %6lld  No %6lld",
                          static_cast<long long>(tally.unconfirmedYes),
                          static_cast<long long>(tally.unconfirmedNo));
            out << line << "\n";
        }
        for (const StateTally& state : tally.states) {
            std::snprintf(line, sizeof line, "    %-4s Yes %6lld  No %6lld", state.state.c_str(),
                          static_cast<long long>(state.yes), static_cast<long long>(state.no));
            out << line << "\n";
        }
    }
}

} // namespace voxserver

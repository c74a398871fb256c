/*
 * Turns one submitted vote into database rows: the vote itself, its chosen recipients, a message
 * for each of them and the invitations to friends. StoreVote is the one-vote path: it opens a
 * transaction, builds a VoteWriter, calls Store and commits only when the outcome is Stored. Store
 * inserts the vote first, because the later rows carry its id, and has ComposeForward write the
 * text for each recipient. A VoteWriter keeps its prepared statements between calls, so they are
 * reset before each new binding.
 */
#include "vote_store.h"

namespace voxserver {
namespace {

// Text as one line of a message: CR and LF become blanks.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// Line breaks of any form (the program sends CR LF) become LF.
std::string PlainLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // A CR LF pair counts as one break: "a\r\n\r\nb" becomes "a\n\nb", while a lone CR
            // still gives one LF.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// Joins the non-empty parts with single blanks, so a missing part leaves no gap: "", "Ann", "Lee"
// gives "Ann Lee". With all three empty the result is empty.
std::string VoterName(const VoteSubmission& vote) {
    std::string name;
    for (const std::string* part : {&vote.hon, &vote.first, &vote.last}) {
        if (!part->empty()) {
            name += (name.empty() ? "" : " ") + *part;
        }
    }
    return name;
}

// Builds the text from its arguments alone and touches no database. Single-line places go through
// OneLine, while the question's text and the comments keep their line breaks through PlainLines.
ForwardMessage ComposeForward(const CampaignItem& action, const RecipientEntry& entry,
                              const Recipient& recipient, const VoteSubmission& vote) {
    ForwardMessage message;
    const std::string& topic = action.subject.empty() ? action.title : action.subject;
    // The subject must stay one line, so the topic and the vote are flattened together.
    message.subject = OneLine(topic + " - " + vote.vote);
    std::string& body = message.body;
    body = "Dear " + OneLine(recipient.name.empty() ? entry.caption : recipient.name) + ",\n\n";
    body += VoterName(vote) + " of " + vote.city + ", " + vote.state + " answers " + vote.vote +
            " to the question:\n\n";
    body += OneLine(action.title) + "\n\n";
    if (!action.text.empty()) {
        body += PlainLines(action.text) + "\n\n";
    }
    if (!vote.comments.empty()) {
        body += "Personal comments:\n" + PlainLines(vote.comments) + "\n\n";
    }
    body += VoterName(vote) + "\n" + vote.addr;
    if (!vote.apt.empty()) {
        body += ", " + vote.apt;
    }
    body += "\n" + vote.city + ", " + vote.state + " " + vote.zip5 + "\n" + vote.email + "\n";
    if (!vote.phone.empty()) {
        body += vote.phone + "\n";
    }
    body += "\nForwarded by Narvel at the voter's request through Voxtally.\n";
    return message;
}

// Failure to prepare a statement is not reported here; Ok() tells, and Store asks it first. The
// conflict clauses turn a repeated vote or invitation into a successful run that adds no row.
VoteWriter::VoteWriter(Database& db)
    : db_(db), insert_(db, "INSERT INTO votes (item_id, question_code, email, hon, first, last, "
                           "addr, apt, city, state, zip5, phone, vote, comments, source) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT (email, question_code) DO NOTHING"),
      chosen_(db, "INSERT INTO vote_recipients (vote_id, slot, code) VALUES (?, ?, ?)"),
      outbox_(db, "INSERT INTO outbox (vote_id, recipient_code, recipient_name, "
                  "recipient_address, reply_to, subject, body) VALUES (?, ?, ?, ?, ?, ?, ?)"),
      webForm_(db, "INSERT INTO web_form_messages (vote_id, recipient_code, recipient_name, "
                   "web_form, subject, body) VALUES (?, ?, ?, ?, ?, ?)"),
      invite_(db, "INSERT INTO invitations (address, vote_id) VALUES (?, ?) "
                  "ON CONFLICT (address) DO NOTHING") {}

bool VoteWriter::Ok() const {
    return insert_.Ok() && chosen_.Ok() && outbox_.Ok() && webForm_.Ok() && invite_.Ok();
}

// Opens no transaction of its own. A failure midway leaves the rows already inserted, so the
// caller must hold a transaction and not commit it on Failed.
StoreOutcome VoteWriter::Store(const Campaign& campaign, const PublishedItem& action,
                               const VoteSubmission& vote, std::string& error) {
    if (!Ok()) {
        error = "cannot prepare the vote's statements: " + db_.LastError();
        return StoreOutcome::Failed;
    }
    insert_.Reset();
    insert_.Bind(1, action.id).Bind(2, vote.questionCode).Bind(3, vote.email).Bind(4, vote.hon);
    insert_.Bind(5, vote.first).Bind(6, vote.last).Bind(7, vote.addr).Bind(8, vote.apt);
    insert_.Bind(9, vote.city).Bind(10, vote.state).Bind(11, vote.zip5).Bind(12, vote.phone);
    insert_.Bind(13, vote.vote).Bind(14, vote.comments).Bind(15, vote.source);
    if (!insert_.Run()) {
        error = "cannot store the vote: " + db_.LastError();
        return StoreOutcome::Failed;
    }
    // No row changed means this email has already answered this question code. Returning here
    // keeps a repeat from forwarding or inviting again, and from using an id that is not this
    // vote's.
    if (db_.Changes() == 0) {
        return StoreOutcome::Duplicate;
    }
    // Taken before the inserts below, which add rows of their own.
    int64_t voteId = db_.LastInsertId();

    // Indexes count from 0 into the offered list, and one beyond its end is skipped. Slots count
    // from 1 by position in that list: choices 0 and 2 are stored as slots 1 and 3.
    for (size_t index : vote.recipients) {
        if (index >= vote.offered.size()) {
            continue;
        }
        const RecipientEntry& entry = vote.offered[index];
        auto found = campaign.directory.find(entry.code);
        // A code absent from the directory still gets its message, under the caption offered to
        // the voter and with an empty address.
        Recipient recipient = found != campaign.directory.end()
                                  ? found->second
                                  : Recipient{entry.code, entry.caption, ""};
        ForwardMessage message = ComposeForward(action.item, entry, recipient, vote);
        chosen_.Reset();
        outbox_.Reset();
        if (!chosen_.Bind(1, voteId)
                 .Bind(2, static_cast<int64_t>(index + 1))
                 .Bind(3, entry.code)
                 .Run()) {
            error = "cannot store the forwarding: " + db_.LastError();
            return StoreOutcome::Failed;
        }
        // An office that takes mail by its web form only gets its message exported for delivery.
        const Office* office = campaign.offices.Find(entry.code);
        // With no office found for the code, the message takes the outbox route below.
        if (office && office->address.empty()) {
            webForm_.Reset();
            if (!webForm_.Bind(1, voteId)
                     .Bind(2, entry.code)
                     .Bind(3, office->name)
                     .Bind(4, office->webForm)
                     .Bind(5, message.subject)
                     .Bind(6, message.body)
                     .Run()) {
                error = "cannot store the web form message: " + db_.LastError();
                return StoreOutcome::Failed;
            }
            // The choice is already recorded in vote_recipients; skipping ahead keeps the message
            // out of the outbox as well.
            continue;
        }
        // The voter's own email goes in as reply_to.
        if (!outbox_.Bind(1, voteId)
                 .Bind(2, entry.code)
                 .Bind(3, recipient.name)
                 .Bind(4, recipient.address)
                 .Bind(5, vote.email)
                 .Bind(6, message.subject)
                 .Bind(7, message.body)
                 .Run()) {
            error = "cannot store the forwarding: " + db_.LastError();
            return StoreOutcome::Failed;
        }
    }
    // The voter's own address is passed over when it matches exactly. An address invited earlier,
    // by this vote or another, keeps its first row and vote id.
    for (const std::string& address : vote.friends) {
        if (address == vote.email) {
            continue;
        }
        invite_.Reset();
        if (!invite_.Bind(1, address).Bind(2, voteId).Run()) {
            error = "cannot store an invitation: " + db_.LastError();
            return StoreOutcome::Failed;
        }
    }
    return StoreOutcome::Stored;
}

StoreOutcome StoreVote(Database& db, const Campaign& campaign, const PublishedItem& action,
                       const VoteSubmission& vote, std::string& error) {
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return StoreOutcome::Failed;
    }
    VoteWriter writer(db);
    StoreOutcome outcome = writer.Store(campaign, action, vote, error);
    // Duplicate and Failed both leave without a commit; a duplicate has added no rows to keep.
    if (outcome != StoreOutcome::Stored) {
        return outcome;
    }
    // Stored is reported only once the commit has succeeded, so the vote and its messages are kept
    // together.
    if (!transaction.Commit()) {
        error = "cannot commit the vote: " + db.LastError();
        return StoreOutcome::Failed;
    }
    return StoreOutcome::Stored;
}

} // namespace voxserver

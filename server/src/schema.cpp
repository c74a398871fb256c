/*
 * Holds the SQL that builds the database and brings an existing one up to date. The index of each
 * string in the list is the version it starts from, so the length of the list is the newest
 * version. MigrateSchema takes the write lock, reads the stored version, runs the steps from that
 * index on and stores the new version before it commits, so tables, data and version change
 * together or not at all. From step 2 on, triggers on votes maintain tallies, so a write to votes
 * must not also update tallies.
 */
#include "schema.h"

#include <iterator>

#include "sqlite_db.h"

namespace voxserver {
namespace {

// Migration k brings the schema from version k to version k + 1. Append, never edit: databases
// in the field have run the earlier steps.
constexpr const char* Migrations[] = {
    // 1: the campaign, votes and their forwarding, installations.
    R"sql(
CREATE TABLE meta (
    key TEXT PRIMARY KEY,
    value INTEGER NOT NULL
);
INSERT INTO meta (key, value) VALUES ('campaign_revision', 0);

CREATE TABLE recipients (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    address TEXT NOT NULL
);

CREATE TABLE items (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL CHECK (kind IN ('action', 'message', 'weblink', 'forwardlink')),
    code TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    link TEXT NOT NULL DEFAULT '',
    subject TEXT NOT NULL DEFAULT '',
    position INTEGER,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE UNIQUE INDEX items_action_code ON items (code) WHERE kind = 'action';
CREATE INDEX items_position ON items (position) WHERE position IS NOT NULL;

CREATE TABLE item_recipients (
    item_id INTEGER NOT NULL REFERENCES items (id) ON DELETE CASCADE,
    slot INTEGER NOT NULL CHECK (slot BETWEEN 1 AND 5),
    caption TEXT NOT NULL,
    code TEXT NOT NULL,
    checked INTEGER NOT NULL CHECK (checked IN (0, 1)),
    PRIMARY KEY (item_id, slot)
);

CREATE TABLE program_versions (
    id INTEGER PRIMARY KEY,
    version TEXT NOT NULL UNIQUE,
    program BLOB NOT NULL,
    note TEXT NOT NULL DEFAULT '',
    published_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);

CREATE TABLE votes (
    id INTEGER PRIMARY KEY,
    received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    item_id INTEGER NOT NULL REFERENCES items (id),
    question_code TEXT NOT NULL,
    email TEXT NOT NULL,
    hon TEXT NOT NULL,
    first TEXT NOT NULL,
    last TEXT NOT NULL,
    addr TEXT NOT NULL,
    apt TEXT NOT NULL,
    city TEXT NOT NULL,
    state TEXT NOT NULL,
    zip5 TEXT NOT NULL,
    phone TEXT NOT NULL,
    vote TEXT NOT NULL CHECK (vote IN ('Yes', 'No')),
    comments TEXT NOT NULL,
    source TEXT NOT NULL,
    UNIQUE (email, question_code)
);

CREATE TABLE vote_recipients (
    vote_id INTEGER NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    slot INTEGER NOT NULL,
    code TEXT NOT NULL,
    PRIMARY KEY (vote_id, slot)
);

CREATE TABLE outbox (
    id INTEGER PRIMARY KEY,
    vote_id INTEGER NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    recipient_code TEXT NOT NULL,
    recipient_name TEXT NOT NULL,
    recipient_address TEXT NOT NULL,
    reply_to TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    sent_at TEXT,
    attempts INTEGER NOT NULL DEFAULT 0,
    last_error TEXT NOT NULL DEFAULT ''
);
CREATE INDEX outbox_unsent ON outbox (id) WHERE sent_at IS NULL;

CREATE TABLE invitations (
    id INTEGER PRIMARY KEY,
    address TEXT NOT NULL UNIQUE,
    vote_id INTEGER NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);

CREATE TABLE installations (
    serial TEXT PRIMARY KEY,
    first_seen TEXT NOT NULL,
    last_seen TEXT NOT NULL,
    client_time TEXT NOT NULL,
    version TEXT NOT NULL,
    state TEXT NOT NULL,
    zip5 TEXT NOT NULL,
    auto INTEGER NOT NULL,
    requests INTEGER NOT NULL,
    newest_item_sent INTEGER NOT NULL DEFAULT 0
);
)sql",
    // 2: running tallies per question and state, kept by triggers in the vote's own transaction,
    // so that reading them costs the same at any number of votes and they never drift.
    R"sql(
CREATE TABLE tallies (
    question_code TEXT NOT NULL,
    state TEXT NOT NULL,
    yes INTEGER NOT NULL DEFAULT 0,
    no INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (question_code, state)
) WITHOUT ROWID;
INSERT INTO tallies (question_code, state, yes, no)
    SELECT question_code, state, SUM(vote = 'Yes'), SUM(vote = 'No') FROM votes
    GROUP BY question_code, state;
CREATE TRIGGER tallies_vote_added AFTER INSERT ON votes BEGIN
    INSERT INTO tallies (question_code, state, yes, no)
        VALUES (NEW.question_code, NEW.state, NEW.vote = 'Yes', NEW.vote = 'No')
        ON CONFLICT (question_code, state)
        DO UPDATE SET yes = yes + excluded.yes, no = no + excluded.no;
END;
CREATE TRIGGER tallies_vote_removed AFTER DELETE ON votes BEGIN
    UPDATE tallies SET yes = yes - (OLD.vote = 'Yes'), no = no - (OLD.vote = 'No')
        WHERE question_code = OLD.question_code AND state = OLD.state;
END;
CREATE TRIGGER tallies_vote_changed AFTER UPDATE OF question_code, state, vote ON votes BEGIN
    UPDATE tallies SET yes = yes - (OLD.vote = 'Yes'), no = no - (OLD.vote = 'No')
        WHERE question_code = OLD.question_code AND state = OLD.state;
    INSERT INTO tallies (question_code, state, yes, no)
        VALUES (NEW.question_code, NEW.state, NEW.vote = 'Yes', NEW.vote = 'No')
        ON CONFLICT (question_code, state)
        DO UPDATE SET yes = yes + excluded.yes, no = no + excluded.no;
END;
)sql",
    // 3: a release can be withdrawn; it is kept, and never offered again.
    R"sql(
ALTER TABLE program_versions ADD COLUMN withdrawn_at TEXT;
)sql",
};

// A database that was never migrated reads as 0, SQLite's default, which makes the first string
// the next to run. -1 stands for a failed read; MigrateSchema refuses a negative number stored in
// the file in the same way.
int ReadVersion(Database& db) {
    Statement version(db, "PRAGMA user_version");
    return version.Step() ? static_cast<int>(version.Int(0)) : -1;
}

} // namespace

// Counted from the list, so appending a string is enough to raise the version; with the three
// steps above it is 3.
int SchemaVersion() {
    return static_cast<int>(std::size(Migrations));
}

// When this returns false, the Transaction's destructor has rolled back whatever steps had run,
// and error tells which stage failed. The connection must have no transaction open, since BEGIN
// does not nest in SQLite.
bool MigrateSchema(Database& db, std::string& error) {
    // The lock comes before the version is read. Otherwise two processes opening the same old
    // database could both read version 1 and both run step 2, and the later one would fail on
    // CREATE TABLE tallies.
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot lock the database: " + db.LastError();
        return false;
    }
    int version = ReadVersion(db);
    if (version < 0) {
        error = "cannot read the schema version: " + db.LastError();
        return false;
    }
    // Without this test a database at version 4 would skip the loop and have its number lowered to
    // 3, and the newer program would then run its fourth step a second time.
    if (version > SchemaVersion()) {
        error = "the database was written by a newer voxserver (schema " + std::to_string(version) +
                ", this program knows " + std::to_string(SchemaVersion()) + ")";
        return false;
    }
    // Nothing has changed here, so the destructor's rollback merely releases the lock.
    if (version == SchemaVersion()) {
        return true;
    }
    // A database at version 1 runs Migrations[1] and Migrations[2] and ends at 3. The order
    // matters because later steps build on earlier tables: step 2 fills tallies from votes, and
    // step 3 alters program_versions.
    for (int step = version; step < SchemaVersion(); ++step) {
        if (!db.Exec(Migrations[step], &error)) {
            // The message counts from 1, like the numbers beside the strings: a failure in
            // Migrations[1] is reported as migration 2.
            error = "schema migration " + std::to_string(step + 1) + " failed: " + error;
            return false;
        }
    }
    std::string set = "PRAGMA user_version = " + std::to_string(SchemaVersion());
    if (!db.Exec(set.c_str(), &error) || !transaction.Commit()) {
        error = "cannot record the schema version: " + db.LastError();
        return false;
    }
    return true;
}

} // namespace voxserver

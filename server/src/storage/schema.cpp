#include "storage/schema.h"

#include <iterator>

#include "storage/database.h"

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
    // 3: installations kept in their serial's own tree: each feed request's row is written in
    // one B-tree, not a table and an index.
    R"sql(
CREATE TABLE installations_by_serial (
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
) WITHOUT ROWID;
INSERT INTO installations_by_serial SELECT serial, first_seen, last_seen, client_time, version,
    state, zip5, auto, requests, newest_item_sent FROM installations;
DROP TABLE installations;
ALTER TABLE installations_by_serial RENAME TO installations;
)sql",
    // 4: the directory of offices, the ZIP-to-district crosswalk, and messages for offices that
    // take mail by web form only.
    R"sql(
CREATE TABLE offices (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    chamber TEXT NOT NULL,
    state TEXT NOT NULL,
    district TEXT NOT NULL,
    address TEXT NOT NULL,
    web_form TEXT NOT NULL
);

CREATE TABLE zip_districts (
    state TEXT NOT NULL,
    zip5 TEXT NOT NULL,
    district TEXT NOT NULL,
    share_ppm INTEGER NOT NULL,
    PRIMARY KEY (state, zip5, district)
) WITHOUT ROWID;
CREATE INDEX zip_districts_zip ON zip_districts (zip5);

CREATE TABLE web_form_messages (
    id INTEGER PRIMARY KEY,
    vote_id INTEGER NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    recipient_code TEXT NOT NULL,
    recipient_name TEXT NOT NULL,
    web_form TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
)sql",
    // 5: a release can be withdrawn; it is kept, and never offered again.
    R"sql(
ALTER TABLE program_versions ADD COLUMN withdrawn_at TEXT;
)sql",
    // 6: running tallies per action, state and ZIP code, kept by triggers in the vote's own
    // transaction: the tallies by district read these groups, not every vote.
    R"sql(
CREATE TABLE zip_tallies (
    item_id INTEGER NOT NULL,
    state TEXT NOT NULL,
    zip5 TEXT NOT NULL,
    yes INTEGER NOT NULL DEFAULT 0,
    no INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (item_id, state, zip5)
) WITHOUT ROWID;
INSERT INTO zip_tallies (item_id, state, zip5, yes, no)
    SELECT item_id, state, substr(zip5, 1, 5), SUM(vote = 'Yes'), SUM(vote = 'No') FROM votes
    GROUP BY item_id, state, substr(zip5, 1, 5);
CREATE TRIGGER zip_tallies_vote_added AFTER INSERT ON votes BEGIN
    INSERT INTO zip_tallies (item_id, state, zip5, yes, no)
        VALUES (NEW.item_id, NEW.state, substr(NEW.zip5, 1, 5), NEW.vote = 'Yes', NEW.vote = 'No')
        ON CONFLICT (item_id, state, zip5)
        DO UPDATE SET yes = yes + excluded.yes, no = no + excluded.no;
END;
CREATE TRIGGER zip_tallies_vote_removed AFTER DELETE ON votes BEGIN
    UPDATE zip_tallies SET yes = yes - (OLD.vote = 'Yes'), no = no - (OLD.vote = 'No')
        WHERE item_id = OLD.item_id AND state = OLD.state AND zip5 = substr(OLD.zip5, 1, 5);
END;
CREATE TRIGGER zip_tallies_vote_changed AFTER UPDATE OF item_id, state, zip5, vote ON votes BEGIN
    UPDATE zip_tallies SET yes = yes - (OLD.vote = 'Yes'), no = no - (OLD.vote = 'No')
        WHERE item_id = OLD.item_id AND state = OLD.state AND zip5 = substr(OLD.zip5, 1, 5);
    INSERT INTO zip_tallies (item_id, state, zip5, yes, no)
        VALUES (NEW.item_id, NEW.state, substr(NEW.zip5, 1, 5), NEW.vote = 'Yes', NEW.vote = 'No')
        ON CONFLICT (item_id, state, zip5)
        DO UPDATE SET yes = yes + excluded.yes, no = no + excluded.no;
END;
)sql",
    // 7: what erasing a voter's data leaves and needs: the time a vote's personal fields were
    // erased, the keyed hashes of friends' addresses never to be invited, the key itself (kept
    // here so that every server sharing the database hashes alike), and the audit trail.
    R"sql(
ALTER TABLE votes ADD COLUMN erased_at TEXT;
CREATE INDEX votes_personal ON votes (received_at) WHERE erased_at IS NULL;
CREATE TABLE friend_hashes (
    hash BLOB PRIMARY KEY,
    reason TEXT NOT NULL CHECK (reason IN ('forgotten', 'invited')),
    added_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
) WITHOUT ROWID;
CREATE TABLE server_keys (
    name TEXT PRIMARY KEY,
    secret BLOB NOT NULL
);
CREATE TABLE audit (
    id INTEGER PRIMARY KEY,
    at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    actor TEXT NOT NULL,
    address TEXT NOT NULL,
    action TEXT NOT NULL,
    detail TEXT NOT NULL
);
)sql",
    // 8: a message being sent is marked so, so that erasing its voter's data waits for it (SQLite,
    // where delivery holds no row lock while the relay answers).
    R"sql(
ALTER TABLE outbox ADD COLUMN sending_at TEXT;
)sql",
    // 9: delivery seen through: a temporary failure is tried again later, a permanent one or a
    // bounce marks the message failed; each attempt and bounce is kept.
    R"sql(
ALTER TABLE outbox ADD COLUMN failed_at TEXT;
ALTER TABLE outbox ADD COLUMN next_attempt_at TEXT;
ALTER TABLE outbox ADD COLUMN temporary_failures INTEGER NOT NULL DEFAULT 0;
ALTER TABLE outbox ADD COLUMN last_attempt_at TEXT;
ALTER TABLE outbox ADD COLUMN message_id TEXT;
CREATE UNIQUE INDEX outbox_message_id ON outbox (message_id) WHERE message_id IS NOT NULL;
CREATE TABLE outbox_attempts (
    id INTEGER PRIMARY KEY,
    outbox_id INTEGER NOT NULL REFERENCES outbox (id) ON DELETE CASCADE,
    attempted_at TEXT NOT NULL,
    outcome TEXT NOT NULL,
    reply_code INTEGER NOT NULL DEFAULT 0,
    reason TEXT NOT NULL DEFAULT ''
);
CREATE INDEX outbox_attempts_message ON outbox_attempts (outbox_id);
)sql",
    // 10: votes that wait for their voter's confirmation by e-mail: the confirmations (their
    // tokens hashed), the senders trusted after one, the forwarding held until then; the tallies
    // count confirmed votes and unconfirmed ones apart; the counts the bounds on votes keep.
    R"sql(
ALTER TABLE items ADD COLUMN confirm INTEGER NOT NULL DEFAULT 0;
ALTER TABLE votes ADD COLUMN confirmed INTEGER NOT NULL DEFAULT 1;
ALTER TABLE votes ADD COLUMN confirmation_id INTEGER;
CREATE INDEX votes_confirmation ON votes (confirmation_id) WHERE confirmation_id IS NOT NULL;
ALTER TABLE outbox ADD COLUMN purpose TEXT NOT NULL DEFAULT 'forward';

CREATE TABLE confirmations (
    id INTEGER PRIMARY KEY,
    token_hash TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL,
    created_at TEXT NOT NULL,
    expires_at TEXT NOT NULL,
    confirmed_at TEXT
);
CREATE INDEX confirmations_open ON confirmations (email) WHERE confirmed_at IS NULL;
CREATE TABLE trusted_senders (
    email TEXT PRIMARY KEY,
    confirmed_at TEXT NOT NULL
);
CREATE TABLE held_outbox (
    vote_id INTEGER NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    recipient_code TEXT NOT NULL,
    recipient_name TEXT NOT NULL,
    recipient_address TEXT NOT NULL,
    reply_to TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL
);
CREATE INDEX held_outbox_vote ON held_outbox (vote_id);
CREATE TABLE held_web_form_messages (
    vote_id INTEGER NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    recipient_code TEXT NOT NULL,
    recipient_name TEXT NOT NULL,
    web_form TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL
);
CREATE INDEX held_web_form_messages_vote ON held_web_form_messages (vote_id);

ALTER TABLE tallies ADD COLUMN unconfirmed_yes INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tallies ADD COLUMN unconfirmed_no INTEGER NOT NULL DEFAULT 0;
DROP TRIGGER IF EXISTS tallies_vote_added;
DROP TRIGGER IF EXISTS tallies_vote_removed;
DROP TRIGGER IF EXISTS tallies_vote_changed;
CREATE TRIGGER tallies_vote_added AFTER INSERT ON votes BEGIN
    INSERT INTO tallies (question_code, state, yes, no, unconfirmed_yes, unconfirmed_no)
        VALUES (NEW.question_code, NEW.state, NEW.confirmed AND NEW.vote = 'Yes',
                NEW.confirmed AND NEW.vote = 'No', NOT NEW.confirmed AND NEW.vote = 'Yes',
                NOT NEW.confirmed AND NEW.vote = 'No')
        ON CONFLICT (question_code, state)
        DO UPDATE SET yes = yes + excluded.yes, no = no + excluded.no,
                      unconfirmed_yes = unconfirmed_yes + excluded.unconfirmed_yes,
                      unconfirmed_no = unconfirmed_no + excluded.unconfirmed_no;
END;
CREATE TRIGGER tallies_vote_removed AFTER DELETE ON votes BEGIN
    UPDATE tallies SET yes = yes - (OLD.confirmed AND OLD.vote = 'Yes'),
                       no = no - (OLD.confirmed AND OLD.vote = 'No'),
                       unconfirmed_yes = unconfirmed_yes - (NOT OLD.confirmed AND OLD.vote = 'Yes'),
                       unconfirmed_no = unconfirmed_no - (NOT OLD.confirmed AND OLD.vote = 'No')
        WHERE question_code = OLD.question_code AND state = OLD.state;
END;
CREATE TRIGGER tallies_vote_changed
AFTER UPDATE OF question_code, state, vote, confirmed ON votes BEGIN
    UPDATE tallies SET yes = yes - (OLD.confirmed AND OLD.vote = 'Yes'),
                       no = no - (OLD.confirmed AND OLD.vote = 'No'),
                       unconfirmed_yes = unconfirmed_yes - (NOT OLD.confirmed AND OLD.vote = 'Yes'),
                       unconfirmed_no = unconfirmed_no - (NOT OLD.confirmed AND OLD.vote = 'No')
        WHERE question_code = OLD.question_code AND state = OLD.state;
    INSERT INTO tallies (question_code, state, yes, no, unconfirmed_yes, unconfirmed_no)
        VALUES (NEW.question_code, NEW.state, NEW.confirmed AND NEW.vote = 'Yes',
                NEW.confirmed AND NEW.vote = 'No', NOT NEW.confirmed AND NEW.vote = 'Yes',
                NOT NEW.confirmed AND NEW.vote = 'No')
        ON CONFLICT (question_code, state)
        DO UPDATE SET yes = yes + excluded.yes, no = no + excluded.no,
                      unconfirmed_yes = unconfirmed_yes + excluded.unconfirmed_yes,
                      unconfirmed_no = unconfirmed_no + excluded.unconfirmed_no;
END;
DROP TRIGGER IF EXISTS zip_tallies_vote_added;
DROP TRIGGER IF EXISTS zip_tallies_vote_removed;
DROP TRIGGER IF EXISTS zip_tallies_vote_changed;
CREATE TRIGGER zip_tallies_vote_added AFTER INSERT ON votes WHEN NEW.confirmed BEGIN
    INSERT INTO zip_tallies (item_id, state, zip5, yes, no)
        VALUES (NEW.item_id, NEW.state, substr(NEW.zip5, 1, 5), NEW.vote = 'Yes', NEW.vote = 'No')
        ON CONFLICT (item_id, state, zip5)
        DO UPDATE SET yes = yes + excluded.yes, no = no + excluded.no;
END;
CREATE TRIGGER zip_tallies_vote_removed AFTER DELETE ON votes WHEN OLD.confirmed BEGIN
    UPDATE zip_tallies SET yes = yes - (OLD.vote = 'Yes'), no = no - (OLD.vote = 'No')
        WHERE item_id = OLD.item_id AND state = OLD.state AND zip5 = substr(OLD.zip5, 1, 5);
END;
CREATE TRIGGER zip_tallies_vote_changed
AFTER UPDATE OF item_id, state, zip5, vote, confirmed ON votes BEGIN
    UPDATE zip_tallies SET yes = yes - (OLD.confirmed AND OLD.vote = 'Yes'),
                           no = no - (OLD.confirmed AND OLD.vote = 'No')
        WHERE item_id = OLD.item_id AND state = OLD.state AND zip5 = substr(OLD.zip5, 1, 5);
    INSERT INTO zip_tallies (item_id, state, zip5, yes, no)
        VALUES (NEW.item_id, NEW.state, substr(NEW.zip5, 1, 5),
                NEW.confirmed AND NEW.vote = 'Yes', NEW.confirmed AND NEW.vote = 'No')
        ON CONFLICT (item_id, state, zip5)
        DO UPDATE SET yes = yes + excluded.yes, no = no + excluded.no;
END;

CREATE TABLE vote_counts (
    bound TEXT NOT NULL,
    subject TEXT NOT NULL,
    window_start INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (bound, subject, window_start)
) WITHOUT ROWID;
CREATE TABLE refused_votes (
    bound TEXT PRIMARY KEY,
    count INTEGER NOT NULL
);
)sql",
    // 11: the rows of a vote found by the vote: erasing a voter's data, and the retention's
    // rounds, read and change them vote by vote.
    R"sql(
CREATE INDEX outbox_vote ON outbox (vote_id);
CREATE INDEX invitations_vote ON invitations (vote_id);
CREATE INDEX web_form_messages_vote ON web_form_messages (vote_id);
)sql",
    // 12: installations by the time they were last seen: beyond the cap on their number, those
    // seen longest ago are deleted.
    R"sql(
CREATE INDEX installations_by_last_seen ON installations (last_seen, serial);
)sql",
    // 13: a confirmation found by its id, which its link carries: no index of random hashes.
    R"sql(
CREATE TABLE confirmations_by_id (
    id INTEGER PRIMARY KEY,
    token_hash TEXT NOT NULL,
    email TEXT NOT NULL,
    created_at TEXT NOT NULL,
    expires_at TEXT NOT NULL,
    confirmed_at TEXT
);
INSERT INTO confirmations_by_id SELECT id, token_hash, email, created_at, expires_at, confirmed_at
    FROM confirmations;
DROP TABLE confirmations;
ALTER TABLE confirmations_by_id RENAME TO confirmations;
CREATE INDEX confirmations_open ON confirmations (email) WHERE confirmed_at IS NULL;
)sql",
    // 14: changes to the running tallies appended one row per vote changed, and folded into
    // them off the vote path: on PostgreSQL, where several servers write at once, no vote then
    // waits for a tally row another server's vote holds. SQLite has one writer and keeps its
    // triggers; the table stays empty there, and the tallies are read the same way.
    R"sql(
CREATE TABLE tally_deltas (
    item_id INTEGER NOT NULL,
    question_code TEXT NOT NULL,
    state TEXT NOT NULL,
    zip5 TEXT NOT NULL,
    yes INTEGER NOT NULL,
    no INTEGER NOT NULL,
    unconfirmed_yes INTEGER NOT NULL,
    unconfirmed_no INTEGER NOT NULL
);
)sql",
    // 15: the staff who run the campaign from a browser: their accounts (an Argon2id hash of
    // each password, never the password), their sessions (found by a hash of the cookie's
    // token; times in seconds since 1970 by the server's clock) and the failed logins that slow
    // down the next ones, per account and per client address (the last one's time in
    // milliseconds).
    R"sql(
CREATE TABLE staff_users (
    name TEXT PRIMARY KEY,
    role TEXT NOT NULL CHECK (role IN ('admin', 'editor', 'viewer')),
    password_hash TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE staff_sessions (
    token_hash BLOB PRIMARY KEY,
    user_name TEXT NOT NULL REFERENCES staff_users (name) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    address TEXT NOT NULL
);
CREATE INDEX staff_sessions_user ON staff_sessions (user_name);
CREATE TABLE login_failures (
    subject TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_failure INTEGER NOT NULL
);
)sql",
    // 16: the deliverer that claimed a message it is sending (PostgreSQL, where the claim is
    // committed before the relay is spoken to; kept alike for copies).
    R"sql(
ALTER TABLE outbox ADD COLUMN sending_by TEXT;
)sql",
    // 17: a vote is given its link by a job after its own commit, off the vote's way: the votes
    // that wait for theirs, in the order they came. A voter's open confirmation is found through
    // the voter's votes: no index of addresses in the order they come, which had each vote
    // write a page of its own.
    R"sql(
DROP INDEX confirmations_open;
CREATE INDEX votes_unlinked ON votes (id) WHERE confirmed = 0 AND confirmation_id IS NULL;
)sql",
    // 18: installations found for the cap by the first time they were seen on the day they
    // were last seen, which a request seen again the same day leaves as it is, rather than by
    // last_seen, which each request changes: on PostgreSQL such an update then changes no
    // indexed column and is written beside the row it replaces, without new index entries. The
    // cap still deletes by last_seen (day_first_seen is never later, and on the same day).
    R"sql(
ALTER TABLE installations ADD COLUMN day_first_seen TEXT NOT NULL DEFAULT '';
UPDATE installations SET day_first_seen = last_seen;
DROP INDEX installations_by_last_seen;
CREATE INDEX installations_by_day_first_seen ON installations (day_first_seen, serial);
)sql",
};

// The same migrations for PostgreSQL, step for step: the same tables, columns, constraints and
// versions, in its dialect (identity ids, BYTEA, triggers through functions). Texts are TEXT as
// in SQLite; times are the same ISO text, through a strftime of the one form the queries use.
constexpr const char* PostgresMigrations[] = {
    // 1: the campaign, votes and their forwarding, installations.
    R"sql(
CREATE FUNCTION strftime(format TEXT, moment TEXT) RETURNS TEXT LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    IF format <> '%Y-%m-%dT%H:%M:%SZ' OR moment <> 'now' THEN
        RAISE EXCEPTION 'strftime(%, %) is not available', format, moment;
    END IF;
    RETURN to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"');
END $$;
-- SQLite's group_concat(text, separator), which the exports use.
CREATE FUNCTION group_concat_step(joined TEXT, piece TEXT, separator TEXT) RETURNS TEXT
    LANGUAGE sql IMMUTABLE
    AS $$ SELECT CASE WHEN piece IS NULL THEN joined WHEN joined IS NULL THEN piece
                      ELSE joined || separator || piece END $$;
CREATE AGGREGATE group_concat(TEXT, TEXT) (SFUNC = group_concat_step, STYPE = TEXT);

CREATE TABLE meta (
    key TEXT PRIMARY KEY,
    value BIGINT NOT NULL
);
INSERT INTO meta (key, value) VALUES ('campaign_revision', 0);

CREATE TABLE recipients (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    address TEXT NOT NULL
);

CREATE TABLE items (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL CHECK (kind IN ('action', 'message', 'weblink', 'forwardlink')),
    code TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    link TEXT NOT NULL DEFAULT '',
    subject TEXT NOT NULL DEFAULT '',
    position BIGINT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE UNIQUE INDEX items_action_code ON items (code) WHERE kind = 'action';
CREATE INDEX items_position ON items (position) WHERE position IS NOT NULL;

CREATE TABLE item_recipients (
    item_id BIGINT NOT NULL REFERENCES items (id) ON DELETE CASCADE,
    slot BIGINT NOT NULL CHECK (slot BETWEEN 1 AND 5),
    caption TEXT NOT NULL,
    code TEXT NOT NULL,
    checked BIGINT NOT NULL CHECK (checked IN (0, 1)),
    PRIMARY KEY (item_id, slot)
);

CREATE TABLE program_versions (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    version TEXT NOT NULL UNIQUE,
    program BYTEA NOT NULL,
    note TEXT NOT NULL DEFAULT '',
    published_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);

CREATE TABLE votes (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    item_id BIGINT NOT NULL REFERENCES items (id),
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
    vote_id BIGINT NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    slot BIGINT NOT NULL,
    code TEXT NOT NULL,
    PRIMARY KEY (vote_id, slot)
);

CREATE TABLE outbox (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    vote_id BIGINT NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    recipient_code TEXT NOT NULL,
    recipient_name TEXT NOT NULL,
    recipient_address TEXT NOT NULL,
    reply_to TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    sent_at TEXT,
    attempts BIGINT NOT NULL DEFAULT 0,
    last_error TEXT NOT NULL DEFAULT ''
);
CREATE INDEX outbox_unsent ON outbox (id) WHERE sent_at IS NULL;

CREATE TABLE invitations (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    address TEXT NOT NULL UNIQUE,
    vote_id BIGINT NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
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
    auto BIGINT NOT NULL,
    requests BIGINT NOT NULL,
    newest_item_sent BIGINT NOT NULL DEFAULT 0
);
)sql",
    // 2: running tallies per question and state, kept by triggers in the vote's own transaction.
    R"sql(
CREATE TABLE tallies (
    question_code TEXT NOT NULL,
    state TEXT NOT NULL,
    yes BIGINT NOT NULL DEFAULT 0,
    no BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (question_code, state)
);
INSERT INTO tallies (question_code, state, yes, no)
    SELECT question_code, state, COUNT(*) FILTER (WHERE vote = 'Yes'),
           COUNT(*) FILTER (WHERE vote = 'No') FROM votes
    GROUP BY question_code, state;
CREATE FUNCTION tallies_count() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        UPDATE tallies SET yes = yes - (OLD.vote = 'Yes')::int, no = no - (OLD.vote = 'No')::int
            WHERE question_code = OLD.question_code AND state = OLD.state;
    END IF;
    IF TG_OP IN ('UPDATE', 'INSERT') THEN
        INSERT INTO tallies AS t (question_code, state, yes, no)
            VALUES (NEW.question_code, NEW.state, (NEW.vote = 'Yes')::int, (NEW.vote = 'No')::int)
            ON CONFLICT (question_code, state)
            DO UPDATE SET yes = t.yes + excluded.yes, no = t.no + excluded.no;
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER tallies_vote_added AFTER INSERT ON votes
    FOR EACH ROW EXECUTE FUNCTION tallies_count();
CREATE TRIGGER tallies_vote_removed AFTER DELETE ON votes
    FOR EACH ROW EXECUTE FUNCTION tallies_count();
CREATE TRIGGER tallies_vote_changed AFTER UPDATE OF question_code, state, vote ON votes
    FOR EACH ROW EXECUTE FUNCTION tallies_count();
)sql",
    // 3: nothing to change: a PostgreSQL table is found by its primary key's index already.
    R"sql(
SELECT 1;
)sql",
    // 4: the directory of offices, the ZIP-to-district crosswalk, and messages for offices that
    // take mail by web form only.
    R"sql(
CREATE TABLE offices (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    chamber TEXT NOT NULL,
    state TEXT NOT NULL,
    district TEXT NOT NULL,
    address TEXT NOT NULL,
    web_form TEXT NOT NULL
);

CREATE TABLE zip_districts (
    state TEXT NOT NULL,
    zip5 TEXT NOT NULL,
    district TEXT NOT NULL,
    share_ppm BIGINT NOT NULL,
    PRIMARY KEY (state, zip5, district)
);
CREATE INDEX zip_districts_zip ON zip_districts (zip5);

CREATE TABLE web_form_messages (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    vote_id BIGINT NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    recipient_code TEXT NOT NULL,
    recipient_name TEXT NOT NULL,
    web_form TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
)sql",
    // 5: a release can be withdrawn; it is kept, and never offered again.
    R"sql(
ALTER TABLE program_versions ADD COLUMN withdrawn_at TEXT;
)sql",
    // 6: running tallies per action, state and ZIP code, kept by triggers in the vote's own
    // transaction.
    R"sql(
CREATE TABLE zip_tallies (
    item_id BIGINT NOT NULL,
    state TEXT NOT NULL,
    zip5 TEXT NOT NULL,
    yes BIGINT NOT NULL DEFAULT 0,
    no BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (item_id, state, zip5)
);
INSERT INTO zip_tallies (item_id, state, zip5, yes, no)
    SELECT item_id, state, substr(zip5, 1, 5), COUNT(*) FILTER (WHERE vote = 'Yes'),
           COUNT(*) FILTER (WHERE vote = 'No') FROM votes
    GROUP BY item_id, state, substr(zip5, 1, 5);
CREATE FUNCTION zip_tallies_count() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        UPDATE zip_tallies SET yes = yes - (OLD.vote = 'Yes')::int,
                               no = no - (OLD.vote = 'No')::int
            WHERE item_id = OLD.item_id AND state = OLD.state AND zip5 = substr(OLD.zip5, 1, 5);
    END IF;
    IF TG_OP IN ('UPDATE', 'INSERT') THEN
        INSERT INTO zip_tallies AS t (item_id, state, zip5, yes, no)
            VALUES (NEW.item_id, NEW.state, substr(NEW.zip5, 1, 5), (NEW.vote = 'Yes')::int,
                    (NEW.vote = 'No')::int)
            ON CONFLICT (item_id, state, zip5)
            DO UPDATE SET yes = t.yes + excluded.yes, no = t.no + excluded.no;
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER zip_tallies_vote_added AFTER INSERT ON votes
    FOR EACH ROW EXECUTE FUNCTION zip_tallies_count();
CREATE TRIGGER zip_tallies_vote_removed AFTER DELETE ON votes
    FOR EACH ROW EXECUTE FUNCTION zip_tallies_count();
CREATE TRIGGER zip_tallies_vote_changed AFTER UPDATE OF item_id, state, zip5, vote ON votes
    FOR EACH ROW EXECUTE FUNCTION zip_tallies_count();
)sql",
    // 7: erased votes, friends never to be invited, the server's keys, the audit trail.
    R"sql(
ALTER TABLE votes ADD COLUMN erased_at TEXT;
CREATE INDEX votes_personal ON votes (received_at) WHERE erased_at IS NULL;
CREATE TABLE friend_hashes (
    hash BYTEA PRIMARY KEY,
    reason TEXT NOT NULL CHECK (reason IN ('forgotten', 'invited')),
    added_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE server_keys (
    name TEXT PRIMARY KEY,
    secret BYTEA NOT NULL
);
CREATE TABLE audit (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
    actor TEXT NOT NULL,
    address TEXT NOT NULL,
    action TEXT NOT NULL,
    detail TEXT NOT NULL
);
)sql",
    // 8: a message being sent is marked so (used on SQLite; kept alike for copies).
    R"sql(
ALTER TABLE outbox ADD COLUMN sending_at TEXT;
)sql",
    // 9: delivery seen through.
    R"sql(
ALTER TABLE outbox ADD COLUMN failed_at TEXT;
ALTER TABLE outbox ADD COLUMN next_attempt_at TEXT;
ALTER TABLE outbox ADD COLUMN temporary_failures BIGINT NOT NULL DEFAULT 0;
ALTER TABLE outbox ADD COLUMN last_attempt_at TEXT;
ALTER TABLE outbox ADD COLUMN message_id TEXT;
CREATE UNIQUE INDEX outbox_message_id ON outbox (message_id) WHERE message_id IS NOT NULL;
CREATE TABLE outbox_attempts (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    outbox_id BIGINT NOT NULL REFERENCES outbox (id) ON DELETE CASCADE,
    attempted_at TEXT NOT NULL,
    outcome TEXT NOT NULL,
    reply_code BIGINT NOT NULL DEFAULT 0,
    reason TEXT NOT NULL DEFAULT ''
);
CREATE INDEX outbox_attempts_message ON outbox_attempts (outbox_id);
)sql",
    // 10: confirmations, trusted senders, held forwarding, confirmed and unconfirmed tallies,
    // the counts of the bounds on votes.
    R"sql(
ALTER TABLE items ADD COLUMN confirm BIGINT NOT NULL DEFAULT 0;
ALTER TABLE votes ADD COLUMN confirmed BIGINT NOT NULL DEFAULT 1;
ALTER TABLE votes ADD COLUMN confirmation_id BIGINT;
CREATE INDEX votes_confirmation ON votes (confirmation_id) WHERE confirmation_id IS NOT NULL;
ALTER TABLE outbox ADD COLUMN purpose TEXT NOT NULL DEFAULT 'forward';

CREATE TABLE confirmations (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    token_hash TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL,
    created_at TEXT NOT NULL,
    expires_at TEXT NOT NULL,
    confirmed_at TEXT
);
CREATE INDEX confirmations_open ON confirmations (email) WHERE confirmed_at IS NULL;
CREATE TABLE trusted_senders (
    email TEXT PRIMARY KEY,
    confirmed_at TEXT NOT NULL
);
CREATE TABLE held_outbox (
    vote_id BIGINT NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    recipient_code TEXT NOT NULL,
    recipient_name TEXT NOT NULL,
    recipient_address TEXT NOT NULL,
    reply_to TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL
);
CREATE INDEX held_outbox_vote ON held_outbox (vote_id);
CREATE TABLE held_web_form_messages (
    vote_id BIGINT NOT NULL REFERENCES votes (id) ON DELETE CASCADE,
    recipient_code TEXT NOT NULL,
    recipient_name TEXT NOT NULL,
    web_form TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL
);
CREATE INDEX held_web_form_messages_vote ON held_web_form_messages (vote_id);

ALTER TABLE tallies ADD COLUMN unconfirmed_yes BIGINT NOT NULL DEFAULT 0;
ALTER TABLE tallies ADD COLUMN unconfirmed_no BIGINT NOT NULL DEFAULT 0;
CREATE OR REPLACE FUNCTION tallies_count() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        UPDATE tallies SET yes = yes - (OLD.confirmed = 1 AND OLD.vote = 'Yes')::int,
                           no = no - (OLD.confirmed = 1 AND OLD.vote = 'No')::int,
                           unconfirmed_yes = unconfirmed_yes
                               - (OLD.confirmed = 0 AND OLD.vote = 'Yes')::int,
                           unconfirmed_no = unconfirmed_no
                               - (OLD.confirmed = 0 AND OLD.vote = 'No')::int
            WHERE question_code = OLD.question_code AND state = OLD.state;
    END IF;
    IF TG_OP IN ('UPDATE', 'INSERT') THEN
        INSERT INTO tallies AS t (question_code, state, yes, no, unconfirmed_yes, unconfirmed_no)
            VALUES (NEW.question_code, NEW.state, (NEW.confirmed = 1 AND NEW.vote = 'Yes')::int,
                    (NEW.confirmed = 1 AND NEW.vote = 'No')::int,
                    (NEW.confirmed = 0 AND NEW.vote = 'Yes')::int,
                    (NEW.confirmed = 0 AND NEW.vote = 'No')::int)
            ON CONFLICT (question_code, state)
            DO UPDATE SET yes = t.yes + excluded.yes, no = t.no + excluded.no,
                          unconfirmed_yes = t.unconfirmed_yes + excluded.unconfirmed_yes,
                          unconfirmed_no = t.unconfirmed_no + excluded.unconfirmed_no;
    END IF;
    RETURN NULL;
END $$;
DROP TRIGGER tallies_vote_changed ON votes;
CREATE TRIGGER tallies_vote_changed AFTER UPDATE OF question_code, state, vote, confirmed
    ON votes FOR EACH ROW EXECUTE FUNCTION tallies_count();
CREATE OR REPLACE FUNCTION zip_tallies_count() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.confirmed = 1 THEN
        UPDATE zip_tallies SET yes = yes - (OLD.vote = 'Yes')::int,
                               no = no - (OLD.vote = 'No')::int
            WHERE item_id = OLD.item_id AND state = OLD.state AND zip5 = substr(OLD.zip5, 1, 5);
    END IF;
    IF TG_OP IN ('UPDATE', 'INSERT') AND NEW.confirmed = 1 THEN
        INSERT INTO zip_tallies AS t (item_id, state, zip5, yes, no)
            VALUES (NEW.item_id, NEW.state, substr(NEW.zip5, 1, 5), (NEW.vote = 'Yes')::int,
                    (NEW.vote = 'No')::int)
            ON CONFLICT (item_id, state, zip5)
            DO UPDATE SET yes = t.yes + excluded.yes, no = t.no + excluded.no;
    END IF;
    RETURN NULL;
END $$;
DROP TRIGGER zip_tallies_vote_changed ON votes;
CREATE TRIGGER zip_tallies_vote_changed AFTER UPDATE OF item_id, state, zip5, vote, confirmed
    ON votes FOR EACH ROW EXECUTE FUNCTION zip_tallies_count();

CREATE TABLE vote_counts (
    bound TEXT NOT NULL,
    subject TEXT NOT NULL,
    window_start BIGINT NOT NULL,
    count BIGINT NOT NULL,
    PRIMARY KEY (bound, subject, window_start)
);
CREATE TABLE refused_votes (
    bound TEXT PRIMARY KEY,
    count BIGINT NOT NULL
);
)sql",
    // 11: the rows of a vote found by the vote.
    R"sql(
CREATE INDEX outbox_vote ON outbox (vote_id);
CREATE INDEX invitations_vote ON invitations (vote_id);
CREATE INDEX web_form_messages_vote ON web_form_messages (vote_id);
)sql",
    // 12: installations by the time they were last seen.
    R"sql(
CREATE INDEX installations_by_last_seen ON installations (last_seen, serial);
)sql",
    // 13: a confirmation found by its id: no index of random hashes.
    R"sql(
ALTER TABLE confirmations DROP CONSTRAINT confirmations_token_hash_key;
)sql",
    // 14: a vote's changes to the running tallies appended to tally_deltas (no index, no row
    // shared with another vote), folded into tallies and zip_tallies by FoldTallyDeltas.
    R"sql(
CREATE TABLE tally_deltas (
    item_id BIGINT NOT NULL,
    question_code TEXT NOT NULL,
    state TEXT NOT NULL,
    zip5 TEXT NOT NULL,
    yes BIGINT NOT NULL,
    no BIGINT NOT NULL,
    unconfirmed_yes BIGINT NOT NULL,
    unconfirmed_no BIGINT NOT NULL
);
CREATE FUNCTION tally_deltas_add() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('UPDATE', 'DELETE') THEN
        INSERT INTO tally_deltas VALUES (OLD.item_id, OLD.question_code, OLD.state,
            substr(OLD.zip5, 1, 5), -(OLD.confirmed = 1 AND OLD.vote = 'Yes')::int,
            -(OLD.confirmed = 1 AND OLD.vote = 'No')::int,
            -(OLD.confirmed = 0 AND OLD.vote = 'Yes')::int,
            -(OLD.confirmed = 0 AND OLD.vote = 'No')::int);
    END IF;
    IF TG_OP IN ('UPDATE', 'INSERT') THEN
        INSERT INTO tally_deltas VALUES (NEW.item_id, NEW.question_code, NEW.state,
            substr(NEW.zip5, 1, 5), (NEW.confirmed = 1 AND NEW.vote = 'Yes')::int,
            (NEW.confirmed = 1 AND NEW.vote = 'No')::int,
            (NEW.confirmed = 0 AND NEW.vote = 'Yes')::int,
            (NEW.confirmed = 0 AND NEW.vote = 'No')::int);
    END IF;
    RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS tallies_vote_added ON votes;
DROP TRIGGER IF EXISTS tallies_vote_removed ON votes;
DROP TRIGGER IF EXISTS tallies_vote_changed ON votes;
DROP TRIGGER IF EXISTS zip_tallies_vote_added ON votes;
DROP TRIGGER IF EXISTS zip_tallies_vote_removed ON votes;
DROP TRIGGER IF EXISTS zip_tallies_vote_changed ON votes;
DROP FUNCTION IF EXISTS tallies_count();
DROP FUNCTION IF EXISTS zip_tallies_count();
CREATE TRIGGER tally_deltas_vote_added AFTER INSERT ON votes
    FOR EACH ROW EXECUTE FUNCTION tally_deltas_add();
CREATE TRIGGER tally_deltas_vote_removed AFTER DELETE ON votes
    FOR EACH ROW EXECUTE FUNCTION tally_deltas_add();
CREATE TRIGGER tally_deltas_vote_changed
    AFTER UPDATE OF item_id, question_code, state, zip5, vote, confirmed ON votes FOR EACH ROW
    WHEN ((OLD.item_id, OLD.question_code, OLD.state, substr(OLD.zip5, 1, 5), OLD.vote,
           OLD.confirmed) IS DISTINCT FROM (NEW.item_id, NEW.question_code, NEW.state,
           substr(NEW.zip5, 1, 5), NEW.vote, NEW.confirmed))
    EXECUTE FUNCTION tally_deltas_add();
)sql",
    // 15: staff accounts, their sessions, failed logins.
    R"sql(
CREATE TABLE staff_users (
    name TEXT PRIMARY KEY,
    role TEXT NOT NULL CHECK (role IN ('admin', 'editor', 'viewer')),
    password_hash TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))
);
CREATE TABLE staff_sessions (
    token_hash BYTEA PRIMARY KEY,
    user_name TEXT NOT NULL REFERENCES staff_users (name) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    last_seen BIGINT NOT NULL,
    address TEXT NOT NULL
);
CREATE INDEX staff_sessions_user ON staff_sessions (user_name);
CREATE TABLE login_failures (
    subject TEXT PRIMARY KEY,
    failures BIGINT NOT NULL,
    last_failure BIGINT NOT NULL
);
)sql",
    // 16: the deliverer that claimed a message it is sending, its claim committed before the
    // relay is spoken to, so that a message whose record a failing database lost is not sent
    // again by another server.
    R"sql(
ALTER TABLE outbox ADD COLUMN sending_by TEXT;
)sql",
    // 17: the votes that wait for their link; a voter's open confirmation found through the
    // voter's votes.
    R"sql(
DROP INDEX confirmations_open;
CREATE INDEX votes_unlinked ON votes (id) WHERE confirmed = 0 AND confirmation_id IS NULL;
)sql",
    // 18: installations found for the cap by day_first_seen, and half of each page left free
    // (for the pages written from now on): a request seen again the same day changes no indexed
    // column, and its row's new version fits in the page beside the old one (a heap-only tuple,
    // no index entry written), even when a batch updates every row of a page.
    R"sql(
ALTER TABLE installations SET (fillfactor = 50);
ALTER TABLE installations ADD COLUMN day_first_seen TEXT NOT NULL DEFAULT '';
UPDATE installations SET day_first_seen = last_seen;
DROP INDEX installations_by_last_seen;
CREATE INDEX installations_by_day_first_seen ON installations (day_first_seen, serial);
)sql",
};
static_assert(std::size(PostgresMigrations) == std::size(Migrations),
              "every migration has its PostgreSQL form");

// Two servers starting at once on one PostgreSQL database migrate one after the other: the
// second finds the work done.
constexpr char PostgresMigrationLock[] = "SELECT pg_advisory_xact_lock(7386011)";

int ReadVersion(Database& db) {
    if (db.Kind() == Engine::Sqlite) {
        Statement version(db, "PRAGMA user_version");
        return version.Step() ? static_cast<int>(version.Int(0)) : -1;
    }
    if (!db.Exec(PostgresMigrationLock) ||
        !db.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) {
        return -1;
    }
    Statement version(db, "SELECT MAX(version) FROM schema_version");
    if (!version.Step()) {
        return -1;
    }
    return version.IsNull(0) ? 0 : static_cast<int>(version.Int(0));
}

bool WriteVersion(Database& db, int version, std::string& error) {
    if (db.Kind() == Engine::Sqlite) {
        std::string set = "PRAGMA user_version = " + std::to_string(version);
        return db.Exec(set.c_str(), &error);
    }
    Statement clear(db, "DELETE FROM schema_version");
    Statement set(db, "INSERT INTO schema_version (version) VALUES (?)");
    if (!clear.Run() || !set.Bind(1, int64_t{version}).Run()) {
        error = db.LastError();
        return false;
    }
    return true;
}

} // namespace

int SchemaVersion() {
    return static_cast<int>(std::size(Migrations));
}

bool MigrateSchema(Database& db, std::string& error) {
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
    if (version > SchemaVersion()) {
        error = "the database was written by a newer voxserver (schema " + std::to_string(version) +
                ", this program knows " + std::to_string(SchemaVersion()) + ")";
        return false;
    }
    if (version == SchemaVersion()) {
        return true;
    }
    const char* const* steps = db.Kind() == Engine::Sqlite ? Migrations : PostgresMigrations;
    for (int step = version; step < SchemaVersion(); ++step) {
        if (!db.Exec(steps[step], &error)) {
            error = "schema migration " + std::to_string(step + 1) + " failed: " + error;
            return false;
        }
    }
    if (!WriteVersion(db, SchemaVersion(), error) || !transaction.Commit()) {
        error = "cannot record the schema version: " + db.LastError();
        return false;
    }
    return true;
}

} // namespace voxserver

-- What later work added to the vote's tables, taken out of a fresh database so that
-- bench/defense-figures (VOX_LATER_SCHEMA_OFF=bench/later-schema-off.sql) can set the defenses
-- alone beside the code before them: the indexes for voters' data, delivery and confirmation,
-- their columns the vote's statements do not name, and the tallies' trigger without the
-- unconfirmed counts. The status page's figures are wrong on such a database: a bench's only.
DROP INDEX votes_personal; DROP INDEX votes_confirmation; DROP INDEX outbox_message_id; DROP INDEX outbox_vote;
DROP INDEX web_form_messages_vote; DROP INDEX invitations_vote;
ALTER TABLE votes DROP COLUMN erased_at; ALTER TABLE votes DROP COLUMN confirmation_id;
ALTER TABLE outbox DROP COLUMN sending_at; ALTER TABLE outbox DROP COLUMN failed_at; ALTER TABLE outbox DROP COLUMN next_attempt_at;
ALTER TABLE outbox DROP COLUMN temporary_failures; ALTER TABLE outbox DROP COLUMN last_attempt_at; ALTER TABLE outbox DROP COLUMN message_id; ALTER TABLE outbox DROP COLUMN purpose;
DROP TRIGGER tallies_vote_added;
CREATE TRIGGER tallies_vote_added AFTER INSERT ON votes BEGIN
    INSERT INTO tallies (question_code, state, yes, no)
        VALUES (NEW.question_code, NEW.state, NEW.vote = 'Yes', NEW.vote = 'No')
        ON CONFLICT (question_code, state)
        DO UPDATE SET yes = yes + excluded.yes, no = no + excluded.no;
END;

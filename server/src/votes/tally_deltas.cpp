#include "votes/tally_deltas.h"

#include "storage/database.h"

namespace voxserver {
namespace {

// One server folds at a time: the others would only wait for its rows.
constexpr char FoldLock[] = "SELECT pg_try_advisory_xact_lock(7386012)";

// The changes taken out and added to both tallies in one statement: a change is in the deltas
// or in the tallies, never both, whatever a reading sees.
constexpr char Fold[] =
    "WITH d AS (DELETE FROM tally_deltas WHERE ctid IN "
    "(SELECT ctid FROM tally_deltas LIMIT ?) RETURNING *), "
    "t AS (INSERT INTO tallies AS t (question_code, state, yes, no, unconfirmed_yes, "
    "unconfirmed_no) SELECT question_code, state, SUM(yes), SUM(no), SUM(unconfirmed_yes), "
    "SUM(unconfirmed_no) FROM d GROUP BY question_code, state ORDER BY question_code, state "
    "ON CONFLICT (question_code, state) DO UPDATE SET yes = t.yes + excluded.yes, "
    "no = t.no + excluded.no, unconfirmed_yes = t.unconfirmed_yes + excluded.unconfirmed_yes, "
    "unconfirmed_no = t.unconfirmed_no + excluded.unconfirmed_no), "
    "z AS (INSERT INTO zip_tallies AS z (item_id, state, zip5, yes, no) "
    "SELECT item_id, state, zip5, SUM(yes), SUM(no) FROM d GROUP BY item_id, state, zip5 "
    "HAVING SUM(yes) <> 0 OR SUM(no) <> 0 ORDER BY item_id, state, zip5 "
    "ON CONFLICT (item_id, state, zip5) DO UPDATE SET yes = z.yes + excluded.yes, "
    "no = z.no + excluded.no) "
    "SELECT COUNT(*) FROM d";

} // namespace

int64_t FoldTallyDeltas(Database& db, int64_t most, std::string& error) {
    if (db.Kind() == Engine::Sqlite) {
        return 0;
    }
    Transaction transaction(db);
    if (!transaction.Began()) {
        error = "cannot begin folding the tallies: " + db.LastError();
        return -1;
    }
    Statement lock(db, FoldLock);
    if (!lock.Step()) {
        error = "cannot fold the tallies: " + db.LastError();
        return -1;
    }
    if (lock.Int(0) == 0) {
        return 0;
    }
    Statement fold(db, Fold);
    fold.Bind(1, most);
    if (!fold.Step()) {
        error = "cannot fold the tallies: " + db.LastError();
        return -1;
    }
    int64_t folded = fold.Int(0);
    fold.Reset();
    if (!transaction.Commit()) {
        error = "cannot commit the folded tallies: " + db.LastError();
        return -1;
    }
    return folded;
}

} // namespace voxserver

/*
 * Reads the source's table names, then streams each table that is not skipped row by row into
 * INSERTs on the destination, and compares row counts before going on. The reads run between a
 * BEGIN and a ROLLBACK on the source, the writes inside one Transaction on the destination that
 * commits only if every step succeeded. Table order matters, as does skipping the tables that
 * triggers or migrations fill. The first failure sets error and ends the work.
 */
#include "storage/database_copy.h"

#include <algorithm>

#include "storage/database.h"

namespace voxserver {
namespace {

// Kept by triggers on votes: filled again as the votes arrive.
constexpr const char* DerivedTables[] = {"tallies", "zip_tallies", "tally_deltas"};
// The engine's own record of the schema, written by its migrations.
constexpr const char* EngineTables[] = {"schema_version"};

// The comparison is by characters, not by pointer, because name is a std::string.
template <size_t N> bool Listed(const char* const (&names)[N], const std::string& name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Table and column names go into the copy's SQL text: only plain names are accepted.
bool PlainName(const std::string& name) {
    // Names are spliced in unquoted, so "votes_2" passes while "Votes", "a-b" and an empty name
    // are refused.
    return !name.empty() && name.size() <= 63 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The tables in the order they were made, so that a table comes after those it refers to.
bool TablesOf(Database& db, std::vector<std::string>& tables, std::string& error) {
    Statement rows(db, db.Kind() == Engine::Sqlite
                           ? "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                             "name NOT LIKE 'sqlite%' ORDER BY rowid"
                           : "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON "
                             "n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
                             "c.relkind = 'r' ORDER BY c.oid");
    while (rows.Step()) {
        tables.push_back(rows.Text(0));
    }
    // Step returns false both at the end and on an error; only Failed tells a complete list from a
    // cut one.
    if (rows.Failed()) {
        error = "cannot list the tables: " + db.LastError();
        return false;
    }
    return true;
}

// Gives -1 when no count comes back, so a destination without the table is not taken for an empty
// one.
int64_t Count(Database& db, const std::string& table) {
    Statement count(db, ("SELECT COUNT(*) FROM " + table).c_str());
    return count.Step() ? count.Int(0) : -1;
}

bool CopyTable(Database& from, Database& to, const std::string& table, int64_t& rows,
               std::string& error) {
    Statement read(from, ("SELECT * FROM " + table).c_str());
    std::unique_ptr<Statement> write;
    rows = 0;
    while (read.Step()) {
        // The INSERT is built from the first row's column names and reused for the rest; an empty
        // table never needs one. Columns id and name give "(id, name) VALUES (?, ?)".
        if (!write) {
            std::string columns, values;
            for (int c = 0; c < read.Columns(); ++c) {
                std::string name = read.ColumnName(c);
                if (!PlainName(name)) {
                    error = "table " + table + " has a column named oddly: " + name;
                    return false;
                }
                columns += (c ? ", " : "") + name;
                values += (c ? ", ?" : "?");
            }
            std::string sql = "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")";
            write = std::make_unique<Statement>(to, sql.c_str());
            if (!write->Ok()) {
                error = "cannot write table " + table + ": " + to.LastError();
                return false;
            }
        }
        // Must come before the binds: a null column is skipped below, and would otherwise keep the
        // value of the row before.
        write->Reset();
        for (int c = 0; c < read.Columns(); ++c) {
            if (read.IsNull(c)) {
                continue; // unbound: NULL
            }
            // Blobs are bound apart because a PostgreSQL text parameter cannot hold a zero byte.
            // Everything else, numbers included, travels as text and is converted by the
            // destination column. Parameters count from 1, columns from 0.
            if (read.IsBlob(c)) {
                write->BindBlob(c + 1, read.Text(c));
            } else {
                write->Bind(c + 1, read.Text(c));
            }
        }
        if (!write->Run()) {
            error = "cannot copy a row of " + table + ": " + to.LastError();
            return false;
        }
        ++rows;
    }
    if (read.Failed()) {
        error = "cannot read table " + table + ": " + from.LastError();
        return false;
    }
    return true;
}

// PostgreSQL's identity columns go on after the ids copied in.
bool ContinueIds(Database& to, const std::string& table, std::string& error) {
    if (to.Kind() != Engine::Postgres) {
        return true;
    }
    // Both ? and ?1 become $1 for PostgreSQL, so the single Bind serves both places.
    Statement sequence(to, "SELECT pg_get_serial_sequence(?, 'id') FROM information_schema.columns "
                           "WHERE table_schema = current_schema() AND table_name = ?1 AND "
                           "column_name = 'id'");
    sequence.Bind(1, table);
    // No row means the table has no id column, and NULL that no sequence feeds it; neither is an
    // error unless the query itself failed.
    if (!sequence.Step() || sequence.IsNull(0)) {
        return !sequence.Failed();
    }
    // With false, the next id is exactly the value set: 42 after a highest id of 41, and 1 for an
    // empty table.
    std::string sql =
        "SELECT setval(?, (SELECT COALESCE(MAX(id), 0) + 1 FROM " + table + "), false)";
    Statement set(to, sql.c_str());
    if (!set.Bind(1, sequence.Text(0)).Run()) {
        error = "cannot continue the ids of " + table + ": " + to.LastError();
        return false;
    }
    return true;
}

} // namespace

bool CopyDatabase(Database& from, Database& to, CopyReport& report, std::string& error) {
    if (Count(to, "items") != 0 || Count(to, "votes") != 0) {
        error = "the destination already holds a campaign; copy into a new, empty database";
        return false;
    }
    // One snapshot of the source, whatever writes it meanwhile.
    if (!from.Exec("BEGIN", &error)) {
        return false;
    }
    std::vector<std::string> tables;
    bool ok = TablesOf(from, tables, error);
    Transaction transaction(to);
    if (ok && !transaction.Began()) {
        error = "cannot begin writing the destination: " + to.LastError();
        ok = false;
    }
    // What the destination's migrations wrote there is replaced by the source's.
    if (ok && !to.Exec("DELETE FROM meta", &error)) {
        ok = false;
    }
    // Failures leave the loop by break, not return, so that the source's transaction is still
    // ended below.
    for (const std::string& table : tables) {
        if (!ok) {
            break;
        }
        // Copying the derived tables as well would clash with, or add to, what the triggers wrote
        // while votes were inserted.
        if (Listed(DerivedTables, table) || Listed(EngineTables, table)) {
            continue;
        }
        if (!PlainName(table)) {
            error = "a table named oddly: " + table;
            ok = false;
            break;
        }
        int64_t rows = 0;
        ok = CopyTable(from, to, table, rows, error) && ContinueIds(to, table, error);
        // Catches rows the destination had beforehand as well as lost ones: 3 already there plus
        // 10 copied gives 13 against 10, and the copy fails.
        if (ok && Count(to, table) != Count(from, table)) {
            error = "table " + table + " did not arrive whole";
            ok = false;
        }
        if (ok) {
            // Filled before the commit, so the report describes stored rows only when the function
            // returns true.
            report.tables.emplace_back(table, rows);
        }
    }
    from.Exec("ROLLBACK");
    if (ok && !transaction.Commit()) {
        error = "cannot commit the copy: " + to.LastError();
        ok = false;
    }
    return ok;
}

} // namespace voxserver

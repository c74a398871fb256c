/*
 * Runs the init and migrate-to commands: each opens its databases, returns 1 on a failure already
 * reported on stderr, and prints its result on stdout.
 */
#include "cli/database_commands.h"

#include <iostream>

#include "cli/command_support.h"
#include "storage/database.h"
#include "storage/database_copy.h"
#include "storage/schema.h"

namespace voxserver {

int InitCommand(const CommandLine& line) {
    // Opening is all the work done here; what follows only reports the schema version.
    auto db = OpenDatabase(line);
    if (!db) {
        return 1;
    }
    std::cout << "database ready (schema " << SchemaVersion() << ")\n";
    return 0;
}

int MigrateToCommand(const CommandLine& line) {
    if (line.operands.size() != 1) {
        return Fail("migrate-to needs the destination: migrate-to DEST --db SOURCE");
    }
    // The source is opened first, so a wrong --db stops the command before the destination is
    // touched.
    auto from = OpenDatabase(line);
    if (!from) {
        return 1;
    }
    auto to = OpenDatabaseAt(line.operands[0]);
    if (!to) {
        return 1;
    }
    CopyReport report;
    std::string error;
    if (!CopyDatabase(*from, *to, report, error)) {
        return Fail("nothing was copied: " + error);
    }
    // CopyDatabase fills the report, which is read only after success: one line is printed for
    // each table.
    for (const auto& [table, rows] : report.tables) {
        std::cout << "copied " << rows << " rows of " << table << "\n";
    }
    return 0;
}

} // namespace voxserver

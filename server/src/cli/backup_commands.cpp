/*
 * Runs the backup and restore commands: each requires its own file option, leaves the copying to
 * the storage functions and prints the resulting counts. The path in --db is the source for a
 * backup but the destination for a restore. A failure goes through Fail with the reason the
 * storage function gave.
 */
#include "cli/backup_commands.h"

#include <iostream>

#include "cli/command_support.h"
#include "storage/database_backup.h"

namespace voxserver {
namespace {

// The words "integrity ok" are fixed text, so call this only after the copy has succeeded.
void PrintReport(const char* what, const std::string& path, const BackupReport& report) {
    std::cout << what << " " << path << ": " << Count(report.votes, "vote") << ", "
              << Count(report.pages, "page") << ", integrity ok\n";
}

} // namespace

int BackupCommand(const CommandLine& line) {
    if (!line.Has("to")) {
        return Fail("backup needs the file to write: backup --to FILE --db DATABASE");
    }
    BackupReport report;
    std::string error;
    if (!BackupDatabase(line.Text("db"), line.Text("to"), report, error)) {
        return Fail("no backup was made: " + error);
    }
    PrintReport("backed up into", line.Text("to"), report);
    return 0;
}

int RestoreCommand(const CommandLine& line) {
    if (!line.Has("from")) {
        return Fail("restore needs the backup: restore --from FILE --db NEW_DATABASE");
    }
    BackupReport report;
    std::string error;
    if (!RestoreDatabase(line.Text("from"), line.Text("db"), report, error)) {
        return Fail("nothing was restored: " + error);
    }
    PrintReport("restored", line.Text("db"), report);
    return 0;
}

} // namespace voxserver

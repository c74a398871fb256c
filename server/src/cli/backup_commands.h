// The commands that copy a live database out and back: backup and restore.
#pragma once
#include "cli/command_line.h"

namespace voxserver {

// Only --to is declared here; the command also reads --db. BackupCommand itself refuses a call
// without --to.
inline constexpr OptionDeclaration BackupOptions[] = {
    TextOption("to", "FILE", "the new file the copy is written to (never overwritten)"),
};
// The descriptions are lined up with spaces, so a change to the left column must keep their
// indent.
inline constexpr char BackupUsage[] =
    "  backup --to FILE                      a consistent copy of the SQLite database, taken\n"
    "                                        while the server serves\n";
// Returns 0 once the copy is made, otherwise what Fail returns.
int BackupCommand(const CommandLine& line);

inline constexpr OptionDeclaration RestoreOptions[] = {
    TextOption("from", "FILE", "the backup the new database is made from"),
};
inline constexpr char RestoreUsage[] =
    "  restore --from FILE                   makes the database of --db, a new file, from a\n"
    "                                        backup; never over an existing database\n";
// Here --db names the database to create, not one to read.
int RestoreCommand(const CommandLine& line);

} // namespace voxserver

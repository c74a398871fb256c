// The commands of the database itself: init and migrate-to.
#pragma once
#include "cli/command_line.h"

namespace voxserver {

inline constexpr char InitUsage[] =
    "  init                                  create the database, or bring its schema up\n"
    "                                        to date\n";
int InitCommand(const CommandLine& line);

inline constexpr char MigrateToUsage[] =
    "  migrate-to DEST                       copy the whole database into DEST, a new database\n";
// Copies the database of --db into DEST (a new database of either engine), every vote kept.
int MigrateToCommand(const CommandLine& line);

} // namespace voxserver

// What the commands share: the database option, opening the database, reading a file, the
// refusal and the counted noun.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "cli/command_line.h"

namespace voxserver {

class Database;

// Every command that opens the database takes it from --db.
inline constexpr OptionDeclaration DatabaseOptions[] = {
    TextOption("db", "PATH", "the database: a file, or postgresql://...", "voxserver.db"),
};

// The database of --db; nullptr (and a message on stderr) when it cannot be opened.
std::unique_ptr<Database> OpenDatabase(const CommandLine& line);
// Opens location, saying why it cannot on stderr; a connection string is not repeated.
std::unique_ptr<Database> OpenDatabaseAt(const std::string& location);
bool ReadWholeFile(const std::string& path, std::string& contents);
// Says "voxserver: message" on stderr; returns the exit status of a failed command, 1.
int Fail(const std::string& message);
// "1 vote", "2 votes".
std::string Count(int64_t n, const char* noun);

} // namespace voxserver

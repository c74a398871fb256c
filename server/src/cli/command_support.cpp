/*
 * Helpers shared by the commands, for opening the database, reading a file, reporting failure and
 * wording counts; failures to open are reported here through Fail, so callers need only return
 * their status.
 */
#include "cli/command_support.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "storage/database.h"

namespace voxserver {

// Fail is called for its message alone; its status is dropped, and the null pointer tells the
// caller to stop.
std::unique_ptr<Database> OpenDatabaseAt(const std::string& location) {
    std::string error;
    auto db = Database::Open(location, error);
    if (!db) {
        // A connection string may carry a password: only a file path is repeated.
        Fail((IsPostgresLocation(location) ? "PostgreSQL" : location) + ": " + error);
    }
    return db;
}

std::unique_ptr<Database> OpenDatabase(const CommandLine& line) {
    return OpenDatabaseAt(line.Text("db"));
}

// Binary mode keeps the bytes as they are, line ends included. Earlier contents are replaced, but
// stay untouched when the file cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Fail(const std::string& message) {
    std::cerr << "voxserver: " << message << "\n";
    return 1;
}

// Only 1 takes the bare noun, so 0 gives "0 votes". The noun must form its plural with a plain
// "s".
std::string Count(int64_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

} // namespace voxserver

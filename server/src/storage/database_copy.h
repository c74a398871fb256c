// Copies a whole campaign database to another, of either engine (an SQLite file to PostgreSQL,
// say): every table row for row, ids kept, in one transaction of the destination, which must
// hold no campaign yet. Tables the schema derives (the running tallies) are rebuilt by the
// destination itself.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace voxserver {

class Database;

struct CopyReport {
    std::vector<std::pair<std::string, int64_t>> tables; // name, rows copied
};

bool CopyDatabase(Database& from, Database& to, CopyReport& report, std::string& error);

} // namespace voxserver

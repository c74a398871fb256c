/*
 * Makes and drops PostgreSQL databases for the tests, talking to the cluster through libpq. An
 * environment variable names a state file whose second line is the cluster's connection string,
 * and the locations of new databases are derived from that string. Each SQL command opens and
 * closes a connection of its own.
 */
#include "test_database.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace voxserver {
namespace {

std::string StateFile() {
    const char* state = std::getenv("VOX_TEST_POSTGRES");
    return state ? state : "";
}

// The second line of the state file: the maintenance database's connection string.
std::string ClusterUrl() {
    std::ifstream in(StateFile());
    std::string folder, url;
    std::getline(in, folder);
    std::getline(in, url);
    return url;
}

// Searches backwards from the '?', so slashes in the query part are passed over:
// ".../t7_1_v?host=/tmp" gives "t7_1_v".
std::string NameOf(const std::string& location) {
    size_t end = location.find('?');
    size_t start = location.rfind('/', end);
    return location.substr(start + 1, end - start - 1);
}

} // namespace

bool TestingOnPostgres() {
    return !StateFile().empty();
}

std::string TestClusterLocation(const std::string& name) {
    std::string url = ClusterUrl();
    size_t slash = url.find("/postgres?");
    if (slash == std::string::npos) {
        return url;
    }
    // "/postgres" is nine characters, so the tail starts at the '?' and the connection parameters
    // are kept.
    return url.substr(0, slash + 1) + name + url.substr(slash + 9);
}

bool ClusterExec(const std::string& sql, const std::string& location) {
    std::string url = location.empty() ? ClusterUrl() : location;
    if (url.empty()) {
        ADD_FAILURE() << "no PostgreSQL cluster recorded in " << StateFile();
        return false;
    }
    PGconn* conn = PQconnectdb(url.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (!ok) {
        ADD_FAILURE() << "cannot reach the tests' cluster: " << PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        ok =
            PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok) {
            ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result);
        }
        PQclear(result);
    }
    // libpq needs this even after a failed connection, to free the PGconn.
    PQfinish(conn);
    return ok;
}

std::string CreateTestDatabase(const std::string& hint) {
    static std::atomic<int> made{0};
    // The process id keeps test processes apart and the counter separates calls within one. The
    // leading letter and the lower case let the name stand unquoted in SQL: PostgreSQL folds
    // unquoted names to lower case, and the connection string must match. Process 42 with hint
    // "My-Db" gives "t42_1_my_db" on its first call.
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++made) + "_";
    for (char c : hint) {
        name +=
            std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    }
    if (!ClusterExec("CREATE DATABASE " + name)) {
        return "";
    }
    return TestClusterLocation(name);
}

void DropTestDatabase(const std::string& location) {
    // FORCE ends sessions still open on the database, which would otherwise block the drop.
    ClusterExec("DROP DATABASE IF EXISTS " + NameOf(location) + " WITH (FORCE)");
}

} // namespace voxserver

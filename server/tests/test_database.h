// The engine the server tests run on: SQLite files in the test's folder, or, when
// VOX_TEST_POSTGRES names the state file of the tests' cluster, databases made in that cluster.
// Suites named PostgresOnly* are registered for PostgreSQL alone (server/CMakeLists.txt).
#pragma once
#include <string>

namespace voxserver {

bool TestingOnPostgres();
// The connection string of database name in the tests' cluster (postgres: the maintenance one).
std::string TestClusterLocation(const std::string& name);
// A new, empty database in the tests' cluster; its connection string, or "" with a test failure.
std::string CreateTestDatabase(const std::string& hint);
void DropTestDatabase(const std::string& location);
// Runs SQL on the database at location (by default the cluster's maintenance database) outside
// the server's storage layer; false with a test failure.
bool ClusterExec(const std::string& sql, const std::string& location = "");

} // namespace voxserver

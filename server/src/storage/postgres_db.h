// The PostgreSQL engine, through libpq: one connection per Database, every query a prepared
// statement of that connection. A connection that is lost is opened again by the next query
// that comes outside a transaction; a transaction it broke fails to its end.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "storage/database.h"

namespace voxserver {

// Connects to the database of the connection string and brings its schema up to date.
std::unique_ptr<Database> OpenPostgres(const std::string& location, std::string& error);
// A connection whose transactions only read.
std::unique_ptr<Database> OpenPostgresForReading(const std::string& location, std::string& error);

// The query with ? and ?N parameters written as PostgreSQL's $N (literals, quoted names and
// comments left alone); count receives the number of parameters.
std::string PostgresParameters(std::string_view sql, int& count);

} // namespace voxserver

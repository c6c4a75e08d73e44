#pragma once
// The host's SQL functions and procedures on the server engines, beside the
// key-list encoder (Listas.h) they must agree with; SQLite registers its own
// on every handle (SqliteFunctions.cpp).
#include <vector>

namespace Db {
// NVLSTR, PARAM and KEYLIST on Firebird.
const std::vector<const char*>& FirebirdRoutines();
// NVL, PARAM, NVLSTR and KEYLIST on PostgreSQL.
const std::vector<const char*>& PostgresRoutines();
// What drops PostgresRoutines again.
const char* DropPostgresRoutines();
}  // namespace Db

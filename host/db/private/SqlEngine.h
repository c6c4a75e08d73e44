#pragma once
// Helpers of the database layer for host code only (never the screens).
#include <string>

#include "Connection.h"

namespace Db {

// "yyyy-MM-dd hh:mm:ss.zzz": SQLite's own date format, which sorts as the
// dates do.
std::string SqliteDateText(TDateTime d);

// NVL, NVLSTR, SUM_CENTS, PARAM(x) and KEYLIST(list) on a SQLite handle
// (sqlite3*).
void RegisterSqliteFunctions(void* sqliteHandle);

}  // namespace Db

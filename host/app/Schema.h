#pragma once
// The host database: tables, indexes and the helper routines that the host's
// queries use, the same in SQLite, Firebird and PostgreSQL (docs/schema.md).
#include "Connection.h"

namespace Schema {
// Tables, and on Firebird the procedures PARAM and KEYLIST and the function
// NVLSTR, on PostgreSQL the functions NVL, PARAM, NVLSTR and KEYLIST (SQLite gets
// them from the host on every connection).
void CreateTables(TCustomConnection& c);
// The secondary indexes; a bulk load creates them after the rows are in.
void CreateIndexes(TCustomConnection& c);
inline void Create(TCustomConnection& c) {
  CreateTables(c);
  CreateIndexes(c);
}
// On a PostgreSQL database: whether any of the host's tables is there, and
// dropping the tables and routines (a demo load that replaces them).
bool Exists(TCustomConnection& c);
void Drop(TCustomConnection& c);
}  // namespace Schema

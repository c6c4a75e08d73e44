#pragma once
// The host database: tables, indexes and the helper routines that the host's
// queries use, the same in SQLite and Firebird (docs/schema.md).
#include "Connection.h"

namespace Schema {
// Tables, and on Firebird the procedures PARAM and KEYLIST and the function
// NVLSTR (SQLite gets them from the host on every connection).
void CreateTables(TCustomConnection& c);
// The secondary indexes; a bulk load creates them after the rows are in.
void CreateIndexes(TCustomConnection& c);
inline void Create(TCustomConnection& c) {
  CreateTables(c);
  CreateIndexes(c);
}
}  // namespace Schema

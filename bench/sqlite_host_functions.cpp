// A loadable extension for the sqlite3 shell that registers the host's own
// SQL functions (SUM_CENTS, KEYLIST, NVL, ...), so that bench_report's
// shell runs the very statement the report runs. Bench-only: the host
// registers them itself on every connection it opens.
//
// The shell links the system's libsqlite3 dynamically, as the data layer
// does, so the registration calls reach the shell's own library directly
// and the extension needs no API table.
#include <sqlite3.h>

#include "SqlEngine.h"

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char**, const void*) {
  Db::RegisterSqliteFunctions(db);
  return SQLITE_OK;
}

#pragma once
// A new database with the host schema and deterministic demo data.
#include <cstdint>
#include <functional>
#include <string>

#include "Connection.h"

namespace DemoDb {

struct TOptions {
  TDbDriver driver = TDbDriver::SQLite;
  std::string path;  // a file; on PostgreSQL the connection string
  // PostgreSQL: a database that already holds the host's tables is refused
  // unless they are to be replaced.
  bool replace = false;
  int64_t invoices = 20000;
  uint64_t seed = 1;
};

struct TSummary {
  int branches = 0;
  int customers = 0;
  int64_t invoices = 0;
};

// Raises EDatabaseError when the file exists (it is never overwritten) or
// cannot be made. A file database is built in a file of its own beside the
// path and takes the path's name only once complete: a build that fails, or
// is stopped by SIGINT, SIGTERM or SIGHUP, leaves no file. On PostgreSQL the database must exist; the tables go
// into it, and a load that fails drops them again. progress, when
// given, hears the number of invoices written so far now and then.
TSummary Create(const TOptions& opt, const std::function<void(int64_t)>& progress = {});

// The demo branches, in code order: code "0001".. and name.
struct TBranch {
  std::string code, name, city, uf;
};
const std::vector<TBranch>& Branches();

}  // namespace DemoDb

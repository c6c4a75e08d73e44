#pragma once
// The demo database of a size, made on first use under Bench::Dir() and
// reused by every later run (a few seconds per million invoices on SQLite).
#include <filesystem>
#include <string>

#include "DemoDb.h"
#include "bench_common.h"

namespace Bench {
inline std::string DemoFile(long invoices, TDbDriver driver = TDbDriver::SQLite) {
  const std::string path = Dir() + "/fai13000_bench_" + std::to_string(invoices) +
                           (driver == TDbDriver::Firebird ? ".fdb" : ".db");
  if (!std::filesystem::exists(path)) {
    DemoDb::TOptions o;
    o.path = path;
    o.invoices = invoices;
    o.driver = driver;
    DemoDb::Create(o);
  }
  return path;
}
}  // namespace Bench

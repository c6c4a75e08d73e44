// PostgreSQL: the demo load (COPY through libpq) against psql's \copy of the
// same rows into the same tables with their indexes, on the run's server
// (FATURAMENTO_TEST_PG, scripts/with-servers.sh); ratio = demo-db / \copy.
// BENCH_PG_LOAD_INVOICES sets the load's size (default 1000000).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Connection.h"
#include "Schema.h"
#include "bench_common.h"

namespace {

// A full path is needed because RunSeconds starts programs with posix_spawn, which does not search
// PATH.
const std::string kPsql = "/usr/lib/postgresql/15/bin/psql";

// Runs one statement on a connection object local to the call; the database comes from conninfo
// alone, so passing the server's base string keeps the session out of the two databases being
// dropped or created.
void Exec(const std::string& conninfo, const std::string& sql) {
  TADOConnection c(nullptr);
  c.SetDriver(TDbDriver::PostgreSQL);
  c.SetDatabaseName(conninfo);
  c.ExecSQL(sql);
}

void DemoLoadVsCopy(benchmark::State& state) {
  const char* server = std::getenv("FATURAMENTO_TEST_PG");
  if (!server || !*server) {
    state.SkipWithError("no PostgreSQL server (FATURAMENTO_TEST_PG)");
    for (auto _ : state) {
    }
    return;
  }
  const long n = Bench::Sizes("BENCH_PG_LOAD_INVOICES", {1000000}).front();
  // Appending " dbname=..." needs FATURAMENTO_TEST_PG in libpq's key=value form; where a key is
  // repeated, the last one counts.
  const std::string base = server, a = base + " dbname=fai13000_bench_load", b = base + " dbname=fai13000_bench_copy";
  const std::string dir = Bench::Dir();
  double host = 0, copy = 0;
  for (auto _ : state) {
    for (const char* db : {"fai13000_bench_load", "fai13000_bench_copy"}) {
      // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
      Exec(base, std::string("DROP DATABASE IF EXISTS ") + db + " WITH (FORCE)");
      Exec(base, std::string("CREATE DATABASE ") + db);
    }
    host += Bench::RunSeconds({BENCH_BINARY_DIR "/faturamento", "demo-db", "--engine", "postgresql", "--database", a,
                               "--invoices", std::to_string(n)});
    // The same rows, as psql writes and reads them.
    for (const char* t : {"FILIAL", "CLIENTE", "NOTAFISCAL"})
      Bench::RunSeconds({kPsql, "-qX", a, "-c", std::string("\\copy ") + t + " TO '" + dir + "/fai13000_bench_" + t + ".tsv'"});
    // The tables and indexes are made outside the timed part, but before the rows, so \copy's time
    // includes index upkeep.
    TADOConnection c(nullptr);
    c.SetDriver(TDbDriver::PostgreSQL);
    c.SetDatabaseName(b);
    Schema::CreateTables(c);
    Schema::CreateIndexes(c);
    c.Close();
    std::string script;
    for (const char* t : {"FILIAL", "CLIENTE", "NOTAFISCAL"})
      script += std::string("\\copy ") + t + " FROM '" + dir + "/fai13000_bench_" + t + ".tsv'\n";
    const std::string file = dir + "/fai13000_bench_copy.sql";
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs(("BEGIN;\n" + script + "COMMIT;\n").c_str(), f);
    // Closing flushes the script to disk before psql reads it.
    std::fclose(f);
    copy += Bench::RunSeconds({kPsql, "-qX", b, "-f", file});
  }
  for (const char* db : {"fai13000_bench_load", "fai13000_bench_copy"})
    Exec(base, std::string("DROP DATABASE IF EXISTS ") + db + " WITH (FORCE)");
  state.counters["invoices"] = static_cast<double>(n);
  state.counters["copy_s"] = copy / static_cast<double>(state.iterations());
  state.counters["demo_db_s"] = host / static_cast<double>(state.iterations());
  // Both are sums over the same iterations, so the count cancels: 30 s against 20 s gives 1.5.
  state.counters["ratio"] = host / copy;
}

}  // namespace

// One fixed iteration keeps the library from repeating the whole rebuild to fill its minimum time.
BENCHMARK(DemoLoadVsCopy)->Iterations(1)->Unit(benchmark::kSecond);

// Firebird: the headless run of the billing summary on a Firebird file
// against isql-fb running the same aggregate on the same file (ratio = run /
// shell), and the demo load's rate (invoices per second, and the minutes a
// million would take) against the same load on SQLite. BENCH_FB_INVOICES
// sets the file's size (default 1000000); the file is made once under /tmp
// and reused. BENCH_FB_LOAD_INVOICES sets the load's size (default 100000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Connection.h"
#include "bench_demo.h"

namespace {

const std::string kBin = BENCH_BINARY_DIR;
const std::string kReports = BENCH_SOURCE_DIR "/reports";

long Invoices() { return Bench::Sizes("BENCH_FB_INVOICES", {1000000}).front(); }

void Report(benchmark::State& state, bool all) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Db::PrepareFirebird();  // the host's private engine set-up, for isql-fb too
  const std::string db = Bench::DemoFile(Invoices(), TDbDriver::Firebird);
  const std::string script = std::string(Bench::Dir() + "/fai13000_bench_isql_") + (all ? "all" : "two") + ".sql";
  std::ofstream(script) << "SELECT N.CDFILIAL, F.NMFILIAL, COUNT(*), SUM(N.VLBRUTO), SUM(N.VLDESCONTO), "
                           "SUM(N.VLIMPOSTOS), SUM(N.VLLIQUIDO)\n"
                           "FROM NOTAFISCAL N JOIN FILIAL F ON F.CDFILIAL = N.CDFILIAL\n"
                           "WHERE N.DTEMISSAO >= '2026-11-01 00:00:00' AND N.DTEMISSAO < '2026-12-01 00:00:00'\n"
                        << (all ? "" : "  AND N.CDFILIAL IN ('0001', '0002')\n")
                        << "  AND N.STNOTA = 'N'\n"
                           "GROUP BY N.CDFILIAL, F.NMFILIAL ORDER BY N.CDFILIAL;\n";
  std::vector<std::string> run{kBin + "/faturamento", "run", "FAI13000", "--engine", "firebird", "--database", db,
                               "--reports", kReports, "--month", "11/2026"};
  if (all) {
    run.push_back("--todas");
  } else {
    run.push_back("--lista");
    run.push_back("0001,0002");
  }
  run.insert(run.end(), {"--report", "Resumo de faturamento por filial", "--preview", Bench::Dir() + "/fai13000_bench_fb.pdf"});
  double host = 0, shell = 0;
  for (auto _ : state) {
    shell += Bench::RunSeconds({"/usr/bin/isql-fb", "-q", "-i", script, db});
    host += Bench::RunSeconds(run);
  }
  state.counters["baseline_s"] = shell / state.iterations();
  state.counters["run_s"] = host / state.iterations();
  state.counters["ratio"] = host / shell;
}

// The load of n invoices on Firebird against the same load on SQLite, the
// engine the demo data is first made on (ratio = Firebird / SQLite).
void DemoLoad(benchmark::State& state) {
  const long n = Bench::Sizes("BENCH_FB_LOAD_INVOICES", {100000}).front();
  auto load = [n](TDbDriver driver) {
    const std::string path = Bench::Dir() + "/fai13000_bench_load" + (driver == TDbDriver::Firebird ? ".fdb" : ".db");
    std::filesystem::remove(path);
    DemoDb::TOptions o;
    o.path = path;
    o.invoices = n;
    o.driver = driver;
    const auto t0 = std::chrono::steady_clock::now();
    DemoDb::Create(o);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::filesystem::remove(path);
    return s;
  };
  double seconds = 0, sqlite = 0;
  for (auto _ : state) {
    sqlite += load(TDbDriver::SQLite);
    seconds += load(TDbDriver::Firebird);
  }
  const double rate = static_cast<double>(n) * state.iterations() / seconds;
  state.counters["invoices_per_s"] = rate;
  state.counters["min_per_million"] = 1e6 / rate / 60;
  state.counters["sqlite_s"] = sqlite / state.iterations();
  state.counters["ratio"] = seconds / sqlite;
}

}  // namespace

BENCHMARK_CAPTURE(Report, all, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Report, two, false)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

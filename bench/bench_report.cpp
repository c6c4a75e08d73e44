// The whole headless run of the billing summary against the sqlite3 shell
// running the same aggregate on the same file, and the run's fixed cost (a
// 100-invoice file) against the smallest Qt program that writes a one-page
// PDF (pdf_baseline). Both sides run in this process's loop, one after the
// other, so a loaded machine slows both; each reports baseline_s and ratio
// (run / baseline). Demo files are made once under /tmp and reused;
// BENCH_REPORT_INVOICES lists the sizes (default 1000000,10000000).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_demo.h"

namespace {

const std::string kBin = BENCH_BINARY_DIR;
const std::string kReports = BENCH_SOURCE_DIR "/reports";

// The aggregate of 11/2026, by branch or by day, as the shell runs it.
std::string ShellScript(bool all, bool byDay) {
  const std::string path = std::string(Bench::Dir() + "/fai13000_bench_shell_") + (all ? "all" : "two") +
                           (byDay ? "_day" : "_branch") + ".sql";
  std::ofstream out(path);
  if (byDay)
    out << "SELECT DATE(N.DTEMISSAO), COUNT(DISTINCT N.CDFILIAL), COUNT(*), SUM(N.VLBRUTO), SUM(N.VLDESCONTO), "
           "SUM(N.VLIMPOSTOS), SUM(N.VLLIQUIDO)\nFROM NOTAFISCAL N\n";
  else
    out << "SELECT N.CDFILIAL, F.NMFILIAL, COUNT(*), SUM(N.VLBRUTO), SUM(N.VLDESCONTO), "
           "SUM(N.VLIMPOSTOS), SUM(N.VLLIQUIDO)\nFROM NOTAFISCAL N JOIN FILIAL F ON F.CDFILIAL = N.CDFILIAL\n";
  out << "WHERE N.DTEMISSAO >= '2026-11-01 00:00:00' AND N.DTEMISSAO < '2026-12-01'\n"
      << (all ? "" : "  AND N.CDFILIAL IN ('0001', '0002')\n") << "  AND N.STNOTA = 'N'\n"
      << (byDay ? "GROUP BY DATE(N.DTEMISSAO) ORDER BY 1;\n" : "GROUP BY N.CDFILIAL, F.NMFILIAL ORDER BY N.CDFILIAL;\n");
  return path;
}

std::vector<std::string> RunArgs(const std::string& db, bool all, const char* report) {
  std::vector<std::string> a{kBin + "/faturamento", "run", "FAI13000", "--database", db, "--reports", kReports,
                             "--month", "11/2026"};
  if (all) {
    a.push_back("--todas");
  } else {
    a.push_back("--lista");
    a.push_back("0001,0002");
  }
  a.insert(a.end(), {"--report", report, "--preview", Bench::Dir() + "/fai13000_bench_run.pdf"});
  return a;
}

void Report(benchmark::State& state, long invoices, bool all, const char* report) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string db = Bench::DemoFile(invoices), script = ShellScript(all, report[26] != 'f');
  double run = 0, shell = 0;
  for (auto _ : state) {
    shell += Bench::RunSeconds({"/usr/bin/sqlite3", db}, script);
    run += Bench::RunSeconds(RunArgs(db, all, report));
  }
  state.counters["baseline_s"] = shell / state.iterations();
  state.counters["run_s"] = run / state.iterations();
  state.counters["ratio"] = run / shell;
}

void FixedCost(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string db = Bench::DemoFile(100);
  double run = 0, pdf = 0;
  for (auto _ : state) {
    pdf += Bench::RunSeconds({kBin + "/pdf_baseline", Bench::Dir() + "/fai13000_bench_baseline.pdf"});
    run += Bench::RunSeconds(RunArgs(db, true, "Resumo de faturamento por filial"));
  }
  state.counters["baseline_s"] = pdf / state.iterations();
  state.counters["run_s"] = run / state.iterations();
  state.counters["ratio"] = run / pdf;
}

const int kRegistered = [] {
  benchmark::RegisterBenchmark("FixedCost/100", FixedCost)->Unit(benchmark::kMillisecond);
  for (long n : Bench::Sizes("BENCH_REPORT_INVOICES", {1000000, 10000000}))
    for (bool all : {true, false})
      for (const char* report : {"Resumo de faturamento por filial", "Resumo de faturamento por dia"}) {
        std::string name = std::string("HeadlessRun/") + (all ? "all" : "two") + "/" +
                           (report[26] == 'f' ? "branch" : "day") + "/" + std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { Report(s, n, all, report); })
            ->Unit(benchmark::kMillisecond);
      }
  return 0;
}();

}  // namespace

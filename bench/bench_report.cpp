// The whole headless run of the billing summary against the sqlite3 shell
// running the report's own statement on the same file, with the host's SQL
// functions loaded into it (sqlite_host_functions), and the run's fixed cost (a
// 100-invoice file) against the smallest Qt program that writes a one-page
// PDF (pdf_baseline). Both sides run in this process's loop, one after the
// other, so a loaded machine slows both; each reports baseline_s and ratio
// (run / baseline). Demo files are made once under /tmp and reused;
// BENCH_REPORT_INVOICES lists the sizes (default 1000000,10000000).
//
// InProcess: the report dialog inside this process, from the parameters'
// fill (the handler the screen installs) to the last page laid out, against
// the same statement, on the same file, stepped through SQLite's C API with
// every value read: what the data layer and the layout add to the query.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QGuiApplication>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "Connection.h"
#include "Listas.h"
#include "Qrddlgs.h"
#include "Qrreport.h"
#include "SqlEngine.h"
#include "Sysutils.h"
#include "bench_demo.h"

namespace {

const std::string kBin = BENCH_BINARY_DIR;
const std::string kReports = BENCH_SOURCE_DIR "/reports";

// The aggregate of 11/2026, by branch or by day, with SQLite's own SUM: the
// shell as it comes, without the host's functions.
std::string PlainSumScript(bool all, bool byDay) {
  const std::string path = std::string(Bench::Dir() + "/fai13000_bench_shell_plain_") + (all ? "all" : "two") +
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

std::string SqlLiteral(const std::string& v) {
  std::string r = "'";
  for (char c : v) r += c == '\'' ? std::string("''") : std::string(1, c);
  return r + "'";
}

// The statement text with each :NAME replaced by its value as a literal;
// quoted text is left as it is.
std::string WithLiterals(const std::string& sql, const std::map<std::string, std::string>& values) {
  std::string r;
  for (size_t i = 0; i < sql.size();) {
    if (sql[i] == '\'') {
      const size_t end = sql.find('\'', i + 1);
      const size_t stop = end == std::string::npos ? sql.size() : end + 1;
      r.append(sql, i, stop - i);
      i = stop;
    } else if (sql[i] == ':' && i + 1 < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
      size_t j = i + 1;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      const std::string name = sql.substr(i + 1, j - i - 1);
      const auto v = values.find(name);
      if (v == values.end()) throw std::runtime_error("no value for :" + name);
      r += SqlLiteral(v->second);
      i = j;
    } else {
      r += sql[i++];
    }
  }
  return r;
}

// The values the screen binds for 11/2026, all branches or 0001 and 0002,
// as the data layer hands them to SQLite.
std::map<std::string, std::string> MonthValues(bool all, const std::string& list) {
  return {{"P_TODOS", all ? "T" : ""},
          {"P_CDFILIAL", all ? "" : list},
          {"P_DTINICIAL", Db::SqliteDateText(Sysutils::EncodeDate(2026, 11, 1))},
          {"P_DTFINAL", Db::SqliteDateText(Sysutils::EncodeDate(2026, 11, 30))}};
}

// The report definition's own statement, as the host runs it, for the shell
// with the host's functions loaded.
std::string HostStatementScript(bool all, const std::string& file) {
  const Qrreport::TReportDef parsed = Qrreport::Load(kReports + "/" + file);
  std::string sql;
  for (const std::string& l : parsed.queries.at(0).sql) sql += l + "\n";
  const std::string path = std::string(Bench::Dir() + "/fai13000_bench_shell_") + (all ? "all_" : "two_") + file + ".sql";
  std::ofstream out(path);
  out << ".bail on\n.load " << SHELL_EXTENSION << "\n"
      << WithLiterals(sql, MonthValues(all, Listas::EncodeKeyList({"0001", "0002"}))) << ";\n";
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

// The shell runs the report's own statement with the host's functions
// loaded (baseline_s, ratio); plain_sum_s and ratio_plain_sum are the shell
// with SQLite's SUM and no function of the host, for comparison with the
// figures from before the exact sum.
void Report(benchmark::State& state, long invoices, bool all, bool byDay, const std::string& file, const char* report) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string db = Bench::DemoFile(invoices), plain = PlainSumScript(all, byDay),
                    script = *SHELL_EXTENSION ? HostStatementScript(all, file) : plain;
  double run = 0, shell = 0, plainShell = 0;
  for (auto _ : state) {
    // The two sides of the ratio run next to each other; the plain shell after them.
    shell += Bench::RunSeconds({"/usr/bin/sqlite3", db}, script);
    run += Bench::RunSeconds(RunArgs(db, all, report));
    plainShell += Bench::RunSeconds({"/usr/bin/sqlite3", db}, plain);
  }
  state.counters["baseline_s"] = shell / state.iterations();
  state.counters["run_s"] = run / state.iterations();
  state.counters["ratio"] = run / shell;
  state.counters["plain_sum_s"] = plainShell / state.iterations();
  state.counters["ratio_plain_sum"] = run / plainShell;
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

// The branches the screen's list would give: fifty codes, of which the demo
// has the first 36.
std::string ListOf50() {
  std::vector<std::string> keys;
  for (int i = 1; i <= 50; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "%04d", i);
    keys.push_back(code);
  }
  return Listas::EncodeKeyList(keys);
}

// One demo file opened both ways, kept for every benchmark of its size.
struct TInProcessDb {
  std::unique_ptr<TADOConnection> conn;
  sqlite3* raw = nullptr;
};

TInProcessDb& InProcessDb(long invoices) {
  // Kept to the process's end and never destroyed: at exit the connections
  // would close after Qt's own statics are gone.
  static auto* open = new std::map<long, TInProcessDb>;
  TInProcessDb& d = (*open)[invoices];
  if (d.conn) return d;
  static int argc = 1;
  static char arg0[] = "bench_report";
  static char* argv[] = {arg0, nullptr};
  // The layout measures its text with the fonts: a GUI application, no window.
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  const std::string path = Bench::DemoFile(invoices);
  d.conn = std::make_unique<TADOConnection>(nullptr);
  d.conn->SetDatabaseName(path);
  d.conn->Open();
  if (sqlite3_open_v2(path.c_str(), &d.raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
  // The report's statements call the host's functions (KEYLIST, SUM_CENTS).
  Db::RegisterSqliteFunctions(d.raw);
  return d;
}

// The report's statement through the C API: prepared, bound as the data
// layer binds (dates as SQLite's text), stepped, every column read.
size_t CApiRun(sqlite3* db, const std::string& sql, bool all, const std::string& list) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  auto bind = [&](const char* name, const std::string& v) {
    if (int i = sqlite3_bind_parameter_index(st, name)) sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT);
  };
  for (const auto& [name, value] : MonthValues(all, list)) bind((":" + name).c_str(), value);
  size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (sqlite3_column_type(st, c) == SQLITE_INTEGER) bytes += static_cast<size_t>(sqlite3_column_int64(st, c) & 1);
      else bytes += static_cast<size_t>(sqlite3_column_bytes(st, c)) + (sqlite3_column_text(st, c) != nullptr);
    }
  sqlite3_finalize(st);
  return bytes;
}

void InProcess(benchmark::State& state, long invoices, bool all, const std::string& file) {
  TInProcessDb& db = InProcessDb(invoices);
  const std::string def = kReports + "/" + file, list = ListOf50();
  const Qrreport::TReportDef parsed = Qrreport::Load(def);
  std::string sql;
  for (const std::string& l : parsed.queries.at(0).sql) sql += l + "\n";

  TReportDesignerDialog dlg(nullptr);
  dlg.SetADOConnection(db.conn.get());
  // What the screen's handler does with its controls' values.
  dlg.BeforeGetQueryParams = [&](TParams& p, bool&) {
    p.ParamByName("P_CDFILIAL").SetAsVariant(Variant(all ? std::string() : list));
    p.ParamByName("P_TODOS").SetAsVariant(Variant(std::string(all ? "T" : "")));
    p.ParamByName("P_DTINICIAL").SetAsDateTime(Sysutils::EncodeDate(2026, 11, 1));
    p.ParamByName("P_DTFINAL").SetAsDateTime(Sysutils::EncodeDate(2026, 11, 30));
  };
  // Both warm the file's pages and the fonts before the first timed run.
  benchmark::DoNotOptimize(CApiRun(db.raw, sql, all, list));
  benchmark::DoNotOptimize(dlg.RenderText(def));

  using Clock = std::chrono::steady_clock;
  double capi = 0, run = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(CApiRun(db.raw, sql, all, list));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(dlg.RenderText(def));
    auto t2 = Clock::now();
    capi += std::chrono::duration<double>(t1 - t0).count();
    run += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["baseline_s"] = capi / state.iterations();
  state.counters["run_s"] = run / state.iterations();
  state.counters["ratio"] = run / capi;
  state.counters["pages"] = dlg.LastPageCount();
}

// The two layouts of the summary: by its definition file in process, by its
// title on the command line.
struct TLayoutChoice {
  const char* name;
  const char* file;
  const char* title;
  bool byDay;
};
const TLayoutChoice kLayouts[] = {{"branch", "fai13000-01-filial.rpt", "Resumo de faturamento por filial", false},
                                  {"day", "fai13000-02-dia.rpt", "Resumo de faturamento por dia", true}};

const int kRegistered = [] {
  // The whole runs are child processes: this process's CPU time says
  // nothing of them, so the iterations are counted on the wall clock.
  benchmark::RegisterBenchmark("FixedCost/100", FixedCost)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (long n : Bench::Sizes("BENCH_REPORT_INVOICES", {1000000, 10000000}))
    for (bool all : {true, false})
      for (const TLayoutChoice& l : kLayouts) {
        const std::string size = std::string("/") + l.name + "/" + std::to_string(n);
        const std::string file = l.file, title = l.title;
        const bool byDay = l.byDay;
        benchmark::RegisterBenchmark(("InProcess/" + std::string(all ? "all" : "list50") + size).c_str(),
                                     [=](benchmark::State& s) { InProcess(s, n, all, file); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("HeadlessRun/" + std::string(all ? "all" : "two") + size).c_str(),
                                     [=](benchmark::State& s) { Report(s, n, all, byDay, file, title.c_str()); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
  return 0;
}();

}  // namespace

// The billing summary's queries must stay index walks as the invoice table
// grows: on a demo database of a million invoices (six years, 36 branches)
// they are timed against two baselines run in the same process on the same
// file, and each benchmark reports baseline time / query time:
//   vs_scan  the plain reading of the parameters: DATE() on the column and
//            INSTR on the list, which reads the whole table;
//   vs_or    one query for both cases, "(:P_TODOS = 'T' OR CDFILIAL IN
//            (KEYLIST))": the month's range, but every branch of it.
// The file is made on the first run ($BENCH_DIR or /tmp: fai13000_bench_<n>.db, a few
// seconds per million) and reused after; BENCH_INVOICES changes the size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Connection.h"
#include "DemoDb.h"
#include "Qrreport.h"
#include "Sysutils.h"
#include "bench_demo.h"

namespace {

const std::string kReports = BENCH_SOURCE_DIR "/reports/";

struct TChoice {
  const char* todos;
  const char* lista;
};
const TChoice kTodas{"T", ""};
const TChoice kDuas{"", "|0001|0002|"};

TCustomConnection& Db() {
  static std::unique_ptr<TADOConnection> c = [] {
    int64_t n = 1000000;
    if (const char* e = std::getenv("BENCH_INVOICES")) n = std::atoll(e);
    const std::string path = Bench::DemoFile(n);
    auto conn = std::make_unique<TADOConnection>(nullptr);
    conn->SetDatabaseName(path);
    conn->Open();
    return conn;
  }();
  return *c;
}

std::string ReportSql(const std::string& file) {
  Qrreport::TReportDef d = Qrreport::Load(kReports + file);
  std::string s;
  for (const std::string& l : d.queries.at(0).sql) s += l + "\n";
  return s;
}

const std::string kScanByBranch =
    "SELECT N.CDFILIAL, F.NMFILIAL, COUNT(*), SUM(N.VLBRUTO), SUM(N.VLDESCONTO), SUM(N.VLIMPOSTOS), SUM(N.VLLIQUIDO)\n"
    "FROM NOTAFISCAL N JOIN FILIAL F ON F.CDFILIAL = N.CDFILIAL\n"
    "WHERE DATE(N.DTEMISSAO) BETWEEN DATE(:P_DTINICIAL) AND DATE(:P_DTFINAL)\n"
    "  AND (:P_TODOS = 'T' OR INSTR(:P_CDFILIAL, '|' || N.CDFILIAL || '|') > 0)\n"
    "  AND N.STNOTA = 'N'\n"
    "GROUP BY N.CDFILIAL, F.NMFILIAL ORDER BY N.CDFILIAL";

const std::string kOrByBranch =
    "SELECT N.CDFILIAL, F.NMFILIAL, COUNT(*), SUM(N.VLBRUTO), SUM(N.VLDESCONTO), SUM(N.VLIMPOSTOS), SUM(N.VLLIQUIDO)\n"
    "FROM NOTAFISCAL N JOIN FILIAL F ON F.CDFILIAL = N.CDFILIAL\n"
    "WHERE N.DTEMISSAO >= DATETIME(:P_DTINICIAL) AND N.DTEMISSAO < DATE(:P_DTFINAL, '+1 day')\n"
    "  AND (:P_TODOS = 'T' OR N.CDFILIAL IN (SELECT KEY FROM KEYLIST(:P_CDFILIAL)))\n"
    "  AND N.STNOTA = 'N'\n"
    "GROUP BY N.CDFILIAL, F.NMFILIAL ORDER BY N.CDFILIAL";

const std::string kScanByDay =
    "SELECT DATE(N.DTEMISSAO), COUNT(DISTINCT N.CDFILIAL), COUNT(*), SUM(N.VLBRUTO), SUM(N.VLDESCONTO),\n"
    "       SUM(N.VLIMPOSTOS), SUM(N.VLLIQUIDO)\n"
    "FROM NOTAFISCAL N\n"
    "WHERE DATE(N.DTEMISSAO) BETWEEN DATE(:P_DTINICIAL) AND DATE(:P_DTFINAL)\n"
    "  AND (:P_TODOS = 'T' OR INSTR(:P_CDFILIAL, '|' || N.CDFILIAL || '|') > 0)\n"
    "  AND N.STNOTA = 'N'\n"
    "GROUP BY 1 ORDER BY 1";

const std::string kOrByDay =
    "SELECT DATE(N.DTEMISSAO), COUNT(DISTINCT N.CDFILIAL), COUNT(*), SUM(N.VLBRUTO), SUM(N.VLDESCONTO),\n"
    "       SUM(N.VLIMPOSTOS), SUM(N.VLLIQUIDO)\n"
    "FROM NOTAFISCAL N\n"
    "WHERE N.DTEMISSAO >= DATETIME(:P_DTINICIAL) AND N.DTEMISSAO < DATE(:P_DTFINAL, '+1 day')\n"
    "  AND (:P_TODOS = 'T' OR N.CDFILIAL IN (SELECT KEY FROM KEYLIST(:P_CDFILIAL)))\n"
    "  AND N.STNOTA = 'N'\n"
    "GROUP BY 1 ORDER BY 1";

// Runs a query for November 2026 and returns the rows read, so that the
// work cannot be optimised away.
int Run(const std::string& sql, const TChoice& c) {
  TSQLDataSet ds(nullptr);
  ds.SetConnection(&Db());
  ds.SetFetchMode(TFetchMode::All);
  ds.SetSQL(TStringList{sql});
  for (int i = 0; i < ds.Params().Count(); ++i) {
    TParam& p = ds.Params().Items(i);
    if (p.Name() == "P_TODOS") p.SetAsString(c.todos);
    else if (p.Name() == "P_CDFILIAL") p.SetAsString(c.lista);
    else if (p.Name() == "P_DTINICIAL") p.SetAsDateTime(Sysutils::EncodeDate(2026, 11, 1));
    else if (p.Name() == "P_DTFINAL") p.SetAsDateTime(Sysutils::EncodeDate(2026, 11, 30));
  }
  ds.Open();
  int n = ds.RowCount();
  ds.Close();
  return n;
}

double SecondsPerRun(const std::string& sql, const TChoice& c) {
  using Clock = std::chrono::steady_clock;
  Run(sql, c);  // warm the cache like the measured query
  int runs = 0;
  auto start = Clock::now();
  double elapsed = 0;
  do {
    benchmark::DoNotOptimize(Run(sql, c));
    ++runs;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < 0.5 && runs < 1000);
  return elapsed / runs;
}

void Report(benchmark::State& s, const std::string& file, const std::string& scan, const std::string& orForm,
            const TChoice& c) {
  const std::string sql = ReportSql(file);
  const double scanSecs = SecondsPerRun(scan, c);
  const double orSecs = SecondsPerRun(orForm, c);
  Run(sql, c);
  using Clock = std::chrono::steady_clock;
  double total = 0;
  int64_t rows = 0;
  for (auto _ : s) {
    auto t0 = Clock::now();
    rows += Run(sql, c);
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  benchmark::DoNotOptimize(rows);
  const double mine = total / static_cast<double>(s.iterations());
  s.counters["vs_scan"] = scanSecs / mine;
  s.counters["vs_or"] = orSecs / mine;
}

void BM_PorFilial_Todas(benchmark::State& s) { Report(s, "fai13000-01-filial.rpt", kScanByBranch, kOrByBranch, kTodas); }
void BM_PorFilial_Lista(benchmark::State& s) { Report(s, "fai13000-01-filial.rpt", kScanByBranch, kOrByBranch, kDuas); }
void BM_PorDia_Todas(benchmark::State& s) { Report(s, "fai13000-02-dia.rpt", kScanByDay, kOrByDay, kTodas); }
void BM_PorDia_Lista(benchmark::State& s) { Report(s, "fai13000-02-dia.rpt", kScanByDay, kOrByDay, kDuas); }

BENCHMARK(BM_PorFilial_Todas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PorFilial_Lista)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PorDia_Todas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PorDia_Lista)->Unit(benchmark::kMillisecond);

}  // namespace

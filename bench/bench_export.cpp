// A long report leaving as a sheet: every invoice of a demo database of
// 100,000 (one report line each, by branch, with subtotals) exported to XLSX
// and to CSV through the report dialog, as the headless --export runs it,
// against the report's query alone: the same statement fetched whole through
// the data layer, timed in the same iteration on the same file. Each
// benchmark reports query_ms, export_ms and ratio = export / query.
// BENCH_EXPORT_INVOICES changes the size; the file is made on the first run
// ($BENCH_DIR or /tmp) and reused after.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CommandLine.h"
#include "Connection.h"
#include "Qrddlgs.h"
#include "Qrreport.h"
#include "Sysutils.h"
#include "bench_demo.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kReport = BENCH_SOURCE_DIR "/bench/reports/notas.rpt";

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long Invoices() {
  const char* e = std::getenv("BENCH_EXPORT_INVOICES");
  return e && *e ? std::atol(e) : 100000;
}

// Every year of the demo data.
void Period(TParams& p) {
  p.ParamByName("P_DTINICIAL").SetAsDateTime(Sysutils::EncodeDate(2000, 1, 1));
  p.ParamByName("P_DTFINAL").SetAsDateTime(Sysutils::EncodeDate(2099, 12, 31));
}

struct TBench {
  TComponent owner{nullptr};
  TADOConnection* conn = nullptr;
  TReportDesignerDialog* dlg = nullptr;
  Qrreport::TReportDef def;
  TBench() {
    HostApp::HeadlessQt(false);
    HostApp::InitHeadlessApplication();
    conn = new TADOConnection(&owner);
    conn->SetDatabaseName(Bench::DemoFile(Invoices()));
    conn->Open();
    dlg = new TReportDesignerDialog(&owner);
    dlg->SetADOConnection(conn);
    dlg->BeforeGetQueryParams = [](TParams& p, bool&) { Period(p); };
    def = Qrreport::Load(kReport);
  }
  // The report's query as the dialog runs it, without the report.
  int Query() {
    TSQLDataSet ds(nullptr);
    ds.SetConnection(conn);
    ds.SetFetchMode(TFetchMode::All);
    ds.SetSQL(TStringList(def.queries.at(0).sql));
    Period(ds.Params());
    ds.Open();
    const int n = ds.RowCount();
    ds.Close();
    return n;
  }
};

TBench& Shared() {
  static TBench b;
  return b;
}

void Export(benchmark::State& state, const char* ext) {
  TBench& b = Shared();
  const std::string file = Bench::Dir() + "/bench_export" + ext;
  double query = 0, exp = 0;
  int rows = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    rows = b.Query();
    const auto t1 = Clock::now();
    b.dlg->ExportSheet(kReport, file);
    const auto t2 = Clock::now();
    query += Ms(t0, t1);
    exp += Ms(t1, t2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = rows;
  state.counters["query_ms"] = query / n;
  state.counters["export_ms"] = exp / n;
  state.counters["ratio"] = exp / query;
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

BENCHMARK_CAPTURE(Export, xlsx, ".xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Export, csv, ".csv")->Unit(benchmark::kMillisecond);

}  // namespace

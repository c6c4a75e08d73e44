// The list search over 1,000, 100,000 and 1,000,000 rows: opening it until it
// is painted (the dataset's fetch included) against a bare fetch of the same
// rows through SQLite's C API (fetch_ms tells the data layer's share), and
// every keystroke of a typed filter and of
// its erasure, each until painted. Reported: baseline_ms (the bare fetch),
// fetch_ratio (the data layer's fetch against it), open_ms and ratio, and
// the slowest keystroke (worst_key_ms) and the first (first_key_ms).
// BENCH_LIST_ROWS lists the sizes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "Connection.h"
#include "DataSet.h"
#include "Forms.h"
#include "Pesqlista.h"
#include "bench_common.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Makes the table once for each size. A file already at that path is taken as it is, so after a
// change to the schema or the row text the old files must be deleted by hand. Row 99, for example,
// holds X0000099 and "Ramo 99 de 2", since 99 % 97 is 2.
std::string RowsFile(long rows) {
  const std::string path = Bench::Dir() + "/fai13000_bench_list_" + std::to_string(rows) + ".db";
  if (std::filesystem::exists(path)) return path;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The recursive query counts from 1 to rows inside a single INSERT, so SQLite commits once and
  // not once per row; that keeps a million rows quick to make.
  const std::string sql =
      "CREATE TABLE FILIAL (CDFILIAL VARCHAR(8) PRIMARY KEY, NMFILIAL VARCHAR(30));"
      "INSERT INTO FILIAL SELECT printf('X%07d', x), 'Ramo ' || x || ' de ' || (x % 97) FROM "
      "(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
      std::to_string(rows) + ") SELECT x FROM c);";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

// Runs the same statement as the dataset in ListSearch. The clock starts before the open because
// the data layer's time includes its connection too.
double BareFetchMs(const std::string& path) {
  const auto t0 = Clock::now();
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL", -1, &st, nullptr);
  size_t bytes = 0;
  // Asking for the bytes and the text of both columns makes SQLite hand over each value; stepping
  // alone would leave that work out of the baseline.
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < 2; ++c) bytes += static_cast<size_t>(sqlite3_column_bytes(st, c)) + (sqlite3_column_text(st, c) != nullptr);
  sqlite3_finalize(st);
  sqlite3_close(db);
  benchmark::DoNotOptimize(bytes);
  return Ms(t0, Clock::now());
}

// repaint() draws at once, where update() would only queue a paint; processEvents() then runs what
// is still pending, so a time taken after this call includes the drawing.
void Paint(QWidget* w) {
  w->repaint();
  QApplication::processEvents();
}

void ListSearch(benchmark::State& state, long rows) {
  // Qt's application object refers to argc and argv for as long as it lives, so they are static.
  // The sizes share one process, hence the check before creating it.
  static int argc = 1;
  static char name[] = "bench_list_search";
  static char* argv[] = {name, nullptr};
  if (!Application) Forms::InitApplication(argc, argv);
  const std::string path = RowsFile(rows);
  const QString typed = QStringLiteral("ramo 99");
  double bare = 0, fetch = 0, open = 0, worst = 0, first = 0;
  for (auto _ : state) {
    bare += BareFetchMs(path);

    TComponent owner(nullptr);
    const auto t0 = Clock::now();
    auto* conn = new TADOConnection(&owner);
    conn->SetDatabaseName(path);
    auto* qry = new TSQLDataSet(&owner);
    qry->SetConnection(conn);
    qry->SetSQL(TStringList{"SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL"});
    auto* cd = new TStringField(&owner);
    cd->SetFieldName("CDFILIAL");
    cd->SetDataSet(qry);
    auto* nm = new TStringField(&owner);
    nm->SetFieldName("NMFILIAL");
    nm->SetDataSet(qry);
    auto* dts = new TDataSource(&owner);
    dts->SetDataSet(qry);
    qry->Open();
    fetch += Ms(t0, Clock::now());
    // Queued before the search opens, because PesquisaLista holds this thread until its dialog
    // closes; the timer fires from the dialog's own event loop. The captures by reference hold
    // because this frame is still waiting in that call.
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dlg) return;
      Paint(dlg);
      open += Ms(t0, Clock::now());
      QLineEdit* filter = dlg->findChild<QLineEdit*>("filtro");
      // Times one key press up to its painting. The worst time is kept over all keys and
      // iterations, erasing included.
      auto key = [&](auto press) {
        const auto k0 = Clock::now();
        press();
        Paint(dlg);
        const double ms = Ms(k0, Clock::now());
        worst = std::max(worst, ms);
        return ms;
      };
      for (int i = 0; i < typed.size(); ++i) {
        double ms = key([&] { QTest::keyClick(filter, typed.at(i).toLatin1()); });
        if (i == 0) first = std::max(first, ms);
      }
      for (int i = 0; i < typed.size(); ++i) key([&] { QTest::keyClick(filter, Qt::Key_Backspace); });
      // Ends the modal loop, so that PesquisaLista returns and the iteration can go on.
      dlg->reject();
    });
    std::string list;
    Pesqlista::PesquisaLista(dts, "CDFILIAL", "Filial", false, list);
    qry->Close();
    conn->Close();
  }
  // Sums are divided by the iterations; in the ratios that divisor cancels out. The two key times
  // are maxima and stay undivided.
  const double n = static_cast<double>(state.iterations());
  state.counters["baseline_ms"] = bare / n;
  state.counters["fetch_ms"] = fetch / n;  // the data layer's part of open_ms
  state.counters["open_ms"] = open / n;
  state.counters["ratio"] = open / bare;
  state.counters["fetch_ratio"] = fetch / bare;  // the data layer against the same bare fetch
  state.counters["first_key_ms"] = first;
  state.counters["worst_key_ms"] = worst;
}

// Registers during static initialization, before main runs the benchmarks, because the sizes are
// known only from the environment. With BENCH_LIST_ROWS=1000 only ListSearch/1000 exists. The
// lambda copies n, as the loop variable is gone when it runs.
const int kRegistered = [] {
  for (long n : Bench::Sizes("BENCH_LIST_ROWS", {1000, 100000, 1000000}))
    benchmark::RegisterBenchmark(("ListSearch/" + std::to_string(n)).c_str(),
                                 [=](benchmark::State& s) { ListSearch(s, n); })
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace

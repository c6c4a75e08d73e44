// The billing summary screen: IniProc until the screen is painted, warm,
// against the same widgets built by hand in plain Qt (ratio = screen / hand);
// the resident size's growth over many opens and closes after a warm-up
// (target < 1 MiB over 10,000); and over many loads and unloads of the
// module (target 0). BENCH_SCREEN_CYCLES and BENCH_MODULE_CYCLES set the
// counts (defaults 10000 and 1000).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmapCache>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QFrame>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "DataModule.h"
#include "DemoDb.h"
#include "Forms.h"
#include "Loader.h"
#include "Qrddlgs.h"
#include "Settings.h"
#include "bench_common.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Host {
  std::unique_ptr<TdtmDBGeral> dtm;
  std::unique_ptr<Qrddlgs::TReportDirScope> reports;
  Host() {
    static int argc = 1;
    static char name[] = "bench_screen";
    static char* argv[] = {name, nullptr};
    Forms::InitApplication(argc, argv);
    const std::string db = Bench::Dir() + "/fai13000_bench_screen.db";
    if (!std::filesystem::exists(db)) {
      DemoDb::TOptions o;
      o.path = db;
      o.invoices = 100;
      DemoDb::Create(o);
    }
    dtm = std::make_unique<TdtmDBGeral>(nullptr);
    Settings::THostSettings s;
    s.database = db;
    s.databaseGiven = true;
    dtm->Configure(s);
    reports = std::make_unique<Qrddlgs::TReportDirScope>(std::string(BENCH_SOURCE_DIR "/reports"));
  }
};
Host& TheHost() {
  static Host h;
  return h;
}

void Pump() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TCustomForm* OpenScreen(HostApp::TPackageModule& m) {
  m.OpenScreen();
  TCustomForm* form = nullptr;
  for (TComponent* c : m.OpenComponents())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) form = f;
  if (form && form->Handle()) {
    QWidget* top = form->Handle()->window();
    top->repaint();
  }
  Pump();
  return form;
}

void CloseScreen(TCustomForm* f) {
  Forms::Dispatch([f] { f->Close(); });
  Pump();
}

// The screen's widgets, built by hand: two group boxes in a panel, labels,
// a month box with its buttons, a read-only name, two radio buttons, a search
// button, the report list and three tool buttons, in a sub-window of an MDI
// area like the screen's.
void OpenByHand(QMdiArea& area) {
  auto* w = new QWidget;
  w->setAttribute(Qt::WA_DeleteOnClose);
  auto* lay = new QVBoxLayout(w);
  auto* top = new QFrame;
  auto* tl = new QHBoxLayout(top);
  for (const char* t : {"FAI13000", "Relatório", "fai13000"}) tl->addWidget(new QLabel(QString::fromUtf8(t)));
  for (int i = 0; i < 3; ++i) tl->addWidget(new QToolButton);
  tl->addWidget(new QComboBox);
  lay->addWidget(top);
  auto* grb = new QGroupBox(QStringLiteral("Dados do relatório"));
  auto* gl = new QVBoxLayout(grb);
  gl->addWidget(new QLabel(QStringLiteral("Mês de Competência")));
  auto* month = new QLineEdit;
  month->setInputMask(QStringLiteral("99/9999;_"));
  gl->addWidget(month);
  auto* name = new QLineEdit;
  name->setEnabled(false);
  gl->addWidget(name);
  auto* box = new QGroupBox(QStringLiteral("Filial"));
  auto* bl = new QHBoxLayout(box);
  bl->addWidget(new QRadioButton(QStringLiteral("Todas")));
  bl->addWidget(new QRadioButton(QStringLiteral("Lista")));
  bl->addWidget(new QToolButton);
  gl->addWidget(box);
  lay->addWidget(grb);
  QMdiSubWindow* sub = area.addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->show();
  sub->repaint();
  Pump();
  sub->close();
  Pump();
}

void ScreenOpen(benchmark::State& state) {
  TheHost();
  HostApp::TPackageModule module(MODULE_FILE);
  QMainWindow frame;
  auto* area = new QMdiArea;
  frame.setCentralWidget(area);
  frame.show();
  CloseScreen(OpenScreen(module));  // warm: definitions parsed, reports listed
  OpenByHand(*area);
  double screen = 0, hand = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    TCustomForm* f = OpenScreen(module);
    screen += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    CloseScreen(f);
    t0 = Clock::now();
    OpenByHand(*area);
    hand += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  state.counters["baseline_ms"] = hand / state.iterations();
  state.counters["screen_ms"] = screen / state.iterations();
  state.counters["ratio"] = screen / hand;
  module.Unload();
}

void ScreenGrowth(benchmark::State& state) {
  TheHost();
  const long cycles = Bench::Sizes("BENCH_SCREEN_CYCLES", {10000}).front();
  HostApp::TPackageModule module(MODULE_FILE);
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) CloseScreen(OpenScreen(module));  // warm-up
    const long before = ResidentKiB();
    // The growth at half way too: flat means the second half adds nothing.
    for (long i = 0; i < cycles / 2; ++i) CloseScreen(OpenScreen(module));
    state.counters["half_growth_KiB"] = static_cast<double>(ResidentKiB() - before);
    for (long i = cycles / 2; i < cycles; ++i) CloseScreen(OpenScreen(module));
    state.counters["growth_KiB"] = static_cast<double>(ResidentKiB() - before);
    // What of it the allocator holds free, and what the style's pixmap cache.
    malloc_trim(0);
    state.counters["after_trim_KiB"] = static_cast<double>(ResidentKiB() - before);
    QPixmapCache::clear();
    malloc_trim(0);
    state.counters["after_pixmap_clear_KiB"] = static_cast<double>(ResidentKiB() - before);
  }
  state.counters["cycles"] = static_cast<double>(cycles);
  module.Unload();
}

void ModuleGrowth(benchmark::State& state) {
  TheHost();
  const long cycles = Bench::Sizes("BENCH_MODULE_CYCLES", {1000}).front();
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) HostApp::TPackageModule(MODULE_FILE).Unload();  // warm-up
    const long before = ResidentKiB();
    for (long i = 0; i < cycles; ++i) HostApp::TPackageModule(MODULE_FILE).Unload();
    state.counters["growth_KiB"] = static_cast<double>(ResidentKiB() - before);
  }
  state.counters["cycles"] = static_cast<double>(cycles);
}

}  // namespace

BENCHMARK(ScreenOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ModuleGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

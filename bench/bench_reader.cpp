// A form is read every time it is opened; reading must stay a small multiple
// of merely walking the definition's bytes. The baseline counts lines and
// quotes over the same text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>

#include "ExtCtrls.h"
#include "Reader.h"

namespace {

class TBenchControl : public TComponent {
  DECLARE_CLASSINFO(TBenchControl)
public:
  using TComponent::TComponent;
  // The parent is ignored: nesting is read and built, but there is nothing visual to attach.
  void SetParentComponent(TComponent*) override {}
  std::string caption;
  int64_t left = 0, top = 0;
  unsigned style = 0;
  std::vector<std::string> lines;
  TComponent* focus = nullptr;
};

const TClassInfo& TBenchControl::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TBenchControl", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TBenchControl(o); });
    using T = TBenchControl;
    // These names must match the properties MakeDefinition writes. "Font.Style" is one dotted name
    // bound straight to a flat member; there is no Font object behind it.
    i.Field<T>("Caption", &T::caption)
        .Field<T>("Left", &T::left)
        .Field<T>("Top", &T::top)
        .Field<T>("Font.Style", &T::style, SetType({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}))
        .Field<T>("Lines", &T::lines)
        .Field<T>("FocusControl", &T::focus, RefType<TComponent>());
    return i;
  }();
  return info;
}
const Classes::ClassRegistration reg(&TBenchControl::StaticClassInfo());

// A few hundred components, a third of them nested one level.
std::string MakeDefinition(int n) {
  // Controls come in threes: ctl0 stays open, ctl1 is nested in it and closes itself, and ctl2
  // first writes the "end" of ctl0, then opens and closes beside it.
  std::string t = "object frmBench: TBenchControl\n  Caption = \"Formulário de medida\"\n";
  for (int k = 0; k < n; ++k) {
    bool nested = k % 3 == 1;
    std::string ind = nested ? "    " : "  ";
    std::string name = "ctl" + std::to_string(k);
    if (k % 3 == 2) t += "  end\n";
    t += ind + "object " + name + ": TBenchControl" + (nested ? " [0]" : "") + "\n";
    t += ind + "  Caption = \"Rótulo número " + std::to_string(k) + "\"\n";
    t += ind + "  Left = " + std::to_string(k * 7 % 400) + "\n";
    t += ind + "  Top = " + std::to_string(65483 - k) + "\n";
    t += ind + "  Font.Style = [fsBold, fsItalic]  # comment\n";
    // Every tenth control carries a list with an empty string and a lone blank, so multi-line
    // values are part of the measured text.
    if (k % 10 == 0) t += ind + "  Lines = (\n" + ind + "    \"SELECT\"\n" + ind + "    \"\"\n" + ind + "    \" \")\n";
    // Refers to the control before it, which may be its parent, a sibling or a sibling's child;
    // ctl0 has none to name.
    if (k > 0) t += ind + "  FocusControl = ctl" + std::to_string(k - 1) + "\n";
    if (k % 3 != 0) t += ind + "end\n";
  }
  if (n % 3 == 1) t += "  end\n";
  t += "end\n";
  return t;
}

const std::string& Text() {
  // 300 makes a hundred complete groups of three. The text is built once, before the timed loops,
  // and all three benchmarks read the same bytes.
  static const std::string t = MakeDefinition(300);
  return t;
}

void BM_ScanBytes(benchmark::State& s) {
  const std::string& t = Text();
  for (auto _ : s) {
    int lines = 0, quotes = 0;
    for (char c : t) {
      lines += c == '\n';
      quotes += c == '"';
    }
    benchmark::DoNotOptimize(lines + quotes);
  }
  // Reported as bytes per second in each benchmark, so the reader's rate compares directly with
  // this scan.
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_ScanBytes);

void BM_Parse(benchmark::State& s) {
  const std::string& t = Text();
  for (auto _ : s) {
    // The tree is freed at the end of each pass, so its destruction is timed as well.
    TDefComponent d = Reader::Parse(t);
    benchmark::DoNotOptimize(d.children.size());
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_Parse);

void BM_ParseAndApply(benchmark::State& s) {
  const std::string& t = Text();
  for (auto _ : s) {
    // A fresh root for each pass, so that components from the previous one don't pile up. Parsing
    // is timed here too; the difference from BM_Parse is the cost of building the components.
    auto root = std::make_unique<TBenchControl>(nullptr);
    Reader::Apply(*root, Reader::Parse(t));
    benchmark::DoNotOptimize(root->ComponentCount());
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_ParseAndApply);

// Applying grows with the definition, not with its square: the same kind of
// form of n and of 10 n components, applied and freed in each iteration;
// ratio is the larger's apply time over the smaller's (10 where linear),
// free_ratio the same for freeing. n is 10,000, or BENCH_FORM_COMPONENTS.
void BM_ApplyGrowth(benchmark::State& s) {
  const char* e = std::getenv("BENCH_FORM_COMPONENTS");
  // One more than a multiple of three: the last nested block is then closed.
  const int n = (e && *e ? std::atoi(e) : 10000) / 3 * 3 + 1;
  const TDefComponent small = Reader::Parse(MakeDefinition(n)), large = Reader::Parse(MakeDefinition(10 * n));
  using Clock = std::chrono::steady_clock;
  double smallMs = 0, largeMs = 0;
  double smallFreeMs = 0, largeFreeMs = 0;
  // The form applied, then freed: each timed on its own.
  auto apply = [](const TDefComponent& def, double& applyMs, double& freeMs) {
    const auto t0 = Clock::now();
    auto root = std::make_unique<TBenchControl>(nullptr);
    Reader::Apply(*root, def);
    benchmark::DoNotOptimize(root->ComponentCount());
    const auto t1 = Clock::now();
    root.reset();
    applyMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    freeMs += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
  };
  for (auto _ : s) {
    apply(small, smallMs, smallFreeMs);
    apply(large, largeMs, largeFreeMs);
  }
  const auto it = static_cast<double>(s.iterations());
  s.counters["small_ms"] = smallMs / it;
  s.counters["large_ms"] = largeMs / it;
  s.counters["ratio"] = largeMs / smallMs;
  s.counters["free_ratio"] = largeFreeMs / smallFreeMs;
}
BENCHMARK(BM_ApplyGrowth)->Unit(benchmark::kMillisecond);

// The same growth with the toolkit's own controls, each with its widget:
// edits (which take part in the tab order) on one panel, n and 10 n of
// them, n being a tenth of BM_ApplyGrowth's.
std::string MakeControls(int n) {
  std::string t = "object pnlBench: TPanel\n  Width = 800\n  Height = 600\n";
  for (int k = 0; k < n; ++k)
    t += "  object edt" + std::to_string(k) + ": TEdit\n    Left = " + std::to_string(k % 700) + "\n    Top = " +
         std::to_string(k % 500) + "\n    Text = \"Campo " + std::to_string(k) + "\"\n  end\n";
  return t + "end\n";
}

void BM_ApplyControlsGrowth(benchmark::State& s) {
  static int argc = 1;
  static char name[] = "bench_reader";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  const char* e = std::getenv("BENCH_FORM_COMPONENTS");
  const int n = std::max(1, (e && *e ? std::atoi(e) : 10000) / 10);
  const TDefComponent small = Reader::Parse(MakeControls(n)), large = Reader::Parse(MakeControls(10 * n));
  using Clock = std::chrono::steady_clock;
  double smallMs = 0, largeMs = 0;
  auto apply = [](const TDefComponent& def, double& ms) {
    const auto t0 = Clock::now();
    auto root = std::make_unique<TPanel>(nullptr);
    root->SetLoading(true);
    Reader::Apply(*root, def);
    benchmark::DoNotOptimize(root->ComponentCount());
    ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  for (auto _ : s) {
    apply(small, smallMs);
    apply(large, largeMs);
  }
  const auto it = static_cast<double>(s.iterations());
  s.counters["small_ms"] = smallMs / it;
  s.counters["large_ms"] = largeMs / it;
  s.counters["ratio"] = largeMs / smallMs;
}
BENCHMARK(BM_ApplyControlsGrowth)->Unit(benchmark::kMillisecond);

}  // namespace

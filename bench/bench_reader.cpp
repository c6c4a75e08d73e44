// A form is read every time it is opened; reading must stay a small multiple
// of merely walking the definition's bytes. The baseline counts lines and
// quotes over the same text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

}  // namespace

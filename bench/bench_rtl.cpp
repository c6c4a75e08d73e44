// Date decoding runs once per report line; the baseline is a plain division.
#include <benchmark/benchmark.h>

#include "Sysutils.h"

static void BM_Baseline(benchmark::State& s) {
  double d = 46000.5;
  for (auto _ : s) {
    d += 1.0;
    benchmark::DoNotOptimize(static_cast<long>(d) / 7);
  }
}
BENCHMARK(BM_Baseline);

static void BM_DecodeDate(benchmark::State& s) {
  double d = 46000.5;
  int y, m, dd;
  for (auto _ : s) {
    d += 1.0;
    Sysutils::DecodeDate(d, y, m, dd);
    benchmark::DoNotOptimize(y + m + dd);
  }
}
BENCHMARK(BM_DecodeDate);

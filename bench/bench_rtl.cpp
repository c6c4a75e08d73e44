// Date decoding runs once per report line; the baseline is a plain division.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "Sysutils.h"
#include "System.h"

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

// A summed amount's cents: the arithmetic route against the text route it
// stands for (the 15-digit decimal parsed back), on the same amounts, timed
// one after the other in each iteration; ratio is arithmetic / text.
static void BM_CentsOfDouble(benchmark::State& s) {
  std::vector<double> amounts;
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int64_t> cents(0, 5000000);
  for (int i = 0; i < 4096; ++i) amounts.push_back(static_cast<double>(cents(rng)) / 100);
  using Clock = std::chrono::steady_clock;
  double text = 0, arithmetic = 0;
  for (auto _ : s) {
    int64_t sum = 0, c = 0;
    const auto t0 = Clock::now();
    for (double d : amounts) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      Money::ParseCents(buf, c);
      sum += c;
    }
    const auto t1 = Clock::now();
    for (double d : amounts) {
      Money::CentsOfDouble(d, c);
      sum += c;
    }
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(sum);
    text += std::chrono::duration<double>(t1 - t0).count();
    arithmetic += std::chrono::duration<double>(t2 - t1).count();
  }
  const double values = static_cast<double>(s.iterations()) * static_cast<double>(amounts.size());
  s.counters["baseline_ns"] = text / values * 1e9;
  s.counters["run_ns"] = arithmetic / values * 1e9;
  s.counters["ratio"] = arithmetic / text;
}
BENCHMARK(BM_CentsOfDouble);

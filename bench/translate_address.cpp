// Translation of built-in addresses: the table lookup against a linear scan of
// the same table, as a ratio measured in one run and printed at the end.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "game/binding.h"

using namespace game;

static void BM_TranslateSteamAddress(benchmark::State& state) {
  uint32_t a = 0x400000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TranslateSteamAddress(a, true));
    a = a * 1103515245u + 12345u;
    a = 0x480000 + (a % 0x5A0000);
  }
}
BENCHMARK(BM_TranslateSteamAddress);

static void BM_LinearScanBaseline(benchmark::State& state) {
  auto table = SteamAddressTable();
  uint32_t a = 0x400000;
  for (auto _ : state) {
    uint32_t out = a;
    for (auto p : table)
      if (p.steam == a) out = p.retail;
    benchmark::DoNotOptimize(out);
    a = a * 1103515245u + 12345u;
    a = 0x480000 + (a % 0x5A0000);
  }
}
BENCHMARK(BM_LinearScanBaseline);

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_LinearScanBaseline"); }

// Formatting reals is on the path of every data row and trace line.
#include <benchmark/benchmark.h>

#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace {

void BM_FormatG(benchmark::State& state) {
  double v = 1.234567890123e-3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sorbex::platform::FormatG(v));
    v *= 1.0000001;
  }
}
BENCHMARK(BM_FormatG);

void BM_FormatRow(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(sorbex::platform::Format("%g,%g,%g,%g,%d", 1.5, 300.0, 1e-7, 12345.678, 3));
  }
}
BENCHMARK(BM_FormatRow);

}  // namespace

// The software overhead of a measurement point: the wall time of a point minus the acquisition
// time it asked of the module, through the installed option on the example virtual instrument,
// as `sorbex measure` runs it. The intervals between consecutive rows give the time of a point;
// the first row, which also carries the set-up and the nulling, is left out.
//
// Each benchmark installs the option into the process once, so run one per process:
//   bench_run_overhead --benchmark_filter=BM_AcPointOverhead/1/
//   bench_run_overhead --benchmark_filter=BM_AcPointOverhead/100/   (and BM_DcPointOverhead)
// SORBEX_BENCH_POINTS sets the rows of a run (default 20).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "MeasureRun.h"
#include "platform/Services.h"

namespace {

namespace fs = std::filesystem;
using namespace sorbex;
using Steady = std::chrono::steady_clock;

constexpr double kAveragingS = 1;

int BenchPoints() {
  const char* text = std::getenv("SORBEX_BENCH_POINTS");
  const long value = text ? std::strtol(text, nullptr, 10) : 0;
  return value >= 3 ? static_cast<int>(value) : 20;
}

struct RowTime {
  Steady::time_point wall;
  std::int64_t clockMs = 0;
};

// One run; the per-point figures as counters. acquisitionMs: the module time a point asks for.
void MeasureOverhead(benchmark::State& state, app::MeasureOptions options, double acquisitionMs) {
  static bool ranBefore = false;
  if (ranBefore) {
    state.SkipWithError("one run per process: choose it with --benchmark_filter");
    return;
  }
  ranBefore = true;
  const double speed = static_cast<double>(state.range(0));
  options.speed = speed;
  options.instrumentFile = SORBEX_EXAMPLES_DIR "/instrument/instrument.ini";
  const fs::path datafile = fs::temp_directory_path() / ("sorbex-bench-run-" + std::to_string(::getpid()) + ".dat");
  options.datafile = datafile.string();
  std::vector<RowTime> rows;
  std::ostringstream out, err;
  for (auto _ : state) {
    const int rc = app::RunMeasure(options, out, err, [&rows](const runs::RunResult&) {
      rows.push_back({Steady::now(), platform::MsClock()});
    });
    if (rc != 0 || rows.size() < 3) {
      state.SkipWithError(("the run wrote " + std::to_string(rows.size()) + " rows: " + err.str()).c_str());
      break;
    }
    const auto n = static_cast<double>(rows.size() - 2);
    const double wallMs = std::chrono::duration<double, std::milli>(rows.back().wall - rows[1].wall).count() / n;
    const double clockMs = static_cast<double>(rows.back().clockMs - rows[1].clockMs) / n;
    state.SetIterationTime(wallMs / 1000);
    // At speed s a point's acquisition lasts acquisitionMs / s of wall time.
    state.counters["point_wall_ms"] = wallMs;
    state.counters["overhead_wall_ms"] = wallMs - acquisitionMs / speed;
    state.counters["overhead_wall_pct"] = 100 * (wallMs * speed - acquisitionMs) / acquisitionMs;
    state.counters["point_clock_ms"] = clockMs;
    state.counters["overhead_clock_ms"] = clockMs - acquisitionMs;
    state.counters["overhead_clock_pct"] = 100 * (clockMs - acquisitionMs) / acquisitionMs;
    state.counters["rows"] = static_cast<double>(rows.size());
  }
  std::error_code ec;
  fs::remove(datafile, ec);
  fs::remove(fs::path(datafile).replace_extension(".raw"), ec);
}

// The one-point method at one drive and frequency: after the first result each row is one lock-in
// result at the bottom position, with no move between.
void BM_AcPointOverhead(benchmark::State& state) {
  app::MeasureOptions o;
  o.kind = app::MeasureKind::Ac;
  o.amplitudesOe = {5};
  o.frequenciesHz = {1000};
  o.method = 1;
  o.acRepetitions = BenchPoints();
  o.acDurationS = kAveragingS;
  MeasureOverhead(state, o, kAveragingS * 1000);
}
BENCHMARK(BM_AcPointOverhead)->Arg(1)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A repeated DC run of the fixed moment: each row is one point of the averaging time.
void BM_DcPointOverhead(benchmark::State& state) {
  app::MeasureOptions o;
  o.kind = app::MeasureKind::Dc;
  o.sampleFile = SORBEX_EXAMPLES_DIR "/instrument/samples/fixed-moment.ini";
  o.points = BenchPoints();
  o.dcDurationS = kAveragingS;
  MeasureOverhead(state, o, kAveragingS * 1000);
}
BENCHMARK(BM_DcPointOverhead)->Arg(1)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

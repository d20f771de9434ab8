// Row appends: each row is one write() on a descriptor opened for appending, under the service's
// lock, in the operating system before the call returns.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "datafile/DataFileService.h"
#include "datafile/DatafileRow.h"

namespace {

using namespace sorbex;

// Builds a valid measurement whose fields and moment vary with n, so each rendered row differs
// from the one before.
dc::TVsmMeasurement Point(int n) {
  dc::TVsmMeasurement m;
  auto& d = m.fMeasureData;
  m.fMeasureSetup.fMeasureType = 2;
  d.fValid = true;
  d.fKelvraFields1[0] = 1000 + n;
  d.fKelvraFields2[0] = 1002 + n;
  d.fKelvraFields2[1] = 0x030402;
  d.fTemperature = 300.25;
  d.fField = 1000.125;
  d.fGain = 10;
  d.fReadings = 40;
  d.measurementNumber = n;
  d.fSignal = {0.2, -0.01};
  d.fAmplitude = {1.9, 0.62};
  d.fMotorFrequency = 40;
  m.fMeasureResults.fMoment = -0.0025 * n;
  m.fMeasureResults.fMStdDev = 1.5e-6;
  m.fMeasureResults.fMomentQ = 3e-7;
  return m;
}

// Each process gets its own temporary folder named after its pid, holding one data file created in
// the constructor. The destructor removes the whole folder.
class BenchFile {
 public:
  BenchFile() {
    dir_ = std::filesystem::temp_directory_path() / ("sorbex_bench_datafile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    service_.SetFolders({dir_.string() + "/", dir_.string() + "/", "SORBEXII"});
    service_.CreateDatafile("bench.dat", "bench", {});
  }
  ~BenchFile() { std::filesystem::remove_all(dir_); }
  datafile::DataFileService& service() { return service_; }

 private:
  std::filesystem::path dir_;
  // Declared before service_ so that it is constructed first: service_ is built from maps_.
  datafile::DataMaps maps_;
  datafile::DataFileService service_{maps_};
};

void BM_AppendRow(benchmark::State& state) {
  BenchFile file;
  // Rendered once before the loop, so only the append is timed.
  const std::string row = datafile::DatafileRow(Point(1), {});
  std::string message;
  for (auto _ : state) {
    if (file.service().AppendToDatafile(0, "", row, message) != 0) state.SkipWithError(message.c_str());
  }
  state.SetItemsProcessed(state.iterations());
  // Counts two bytes per append on top of the row's text.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(row.size() + 2));
}
BENCHMARK(BM_AppendRow)->UseRealTime();

void BM_RenderAndAppendRow(benchmark::State& state) {
  BenchFile file;
  std::string message;
  int n = 0;
  for (auto _ : state) {
    // Renders a fresh row for each point, so rendering and appending are timed together.
    const std::string row = datafile::DatafileRow(Point(++n), {});
    if (file.service().AppendToDatafile(0, "", row, message) != 0) state.SkipWithError(message.c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderAndAppendRow)->UseRealTime();

void BM_RenderRow(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(datafile::DatafileRow(Point(++n), {}));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderRow);

void BM_AppendRowFourThreads(benchmark::State& state) {
  // One file shared by all four threads. Thread 0 creates it before the timed loop and deletes it
  // after. Google Benchmark starts and ends the threads' loops together, so the others see it set
  // and finish with it before it is deleted.
  static BenchFile* file = nullptr;
  if (state.thread_index() == 0) file = new BenchFile();
  const std::string row = datafile::DatafileRow(Point(1), {});
  std::string message;
  for (auto _ : state) {
    if (file->service().AppendToDatafile(0, "", row, message) != 0) state.SkipWithError(message.c_str());
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete file;
    file = nullptr;
  }
}
BENCHMARK(BM_AppendRowFourThreads)->Threads(4)->UseRealTime();

}  // namespace

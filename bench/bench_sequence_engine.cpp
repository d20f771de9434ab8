// The host stand-in's sequence engine's own cost per line: parsing the file and, for an option
// line, finding the measurement, the option's command life cycle and the hold check, against an
// option that does nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/TestPlatform.h"
#include "sim/host/SequenceEngine.h"

namespace {

using sorbex::host::HResult;
using sorbex::host::kOk;

// Every method sets its out value to zero, or clears the string, and returns kOk, so the timing
// holds only the engine's own work. The exceptions are GetClassItem, which gives 1, and
// GetTemperature, which reports 300 with status 1.
class IdleOption : public sorbex::host::IOption {
 public:
  HResult SubmitDatafile(const std::string&, std::int32_t, std::int32_t& v) override { return v = 0, kOk; }
  HResult CommandMessage(std::int32_t, std::int32_t, std::int32_t, std::int32_t& v) override { return v = 0, kOk; }
  HResult Install(std::int32_t, std::int32_t, std::int32_t, std::int32_t& v) override { return v = 0, kOk; }
  HResult Uninstall(std::int32_t& v) override { return v = 0, kOk; }
  HResult Configure(std::int32_t& v) override { return v = 0, kOk; }
  HResult RunSequenceMeasurement(std::int32_t, const std::string&, std::int32_t& v) override { return v = 0, kOk; }
  HResult AbortMeasurement(std::int32_t, std::int32_t, std::int32_t& v) override { return v = 0, kOk; }
  HResult QueryAbort(std::int32_t, std::int32_t& v) override { return v = 0, kOk; }
  HResult DestroySeqCmd(std::int32_t, std::int32_t, std::int32_t& v) override { return v = 0, kOk; }
  HResult ParseCommandString(std::int32_t, std::int32_t, const std::string&, std::int32_t& v) override {
    return v = 0, kOk;
  }
  HResult GetEditorString(std::int32_t, std::int32_t, std::string& v) override { return v.clear(), kOk; }
  HResult GetFileString(std::int32_t, std::int32_t, std::string& v) override { return v.clear(), kOk; }
  HResult GetToolbarString(std::int32_t, std::int32_t, std::string& v) override { return v.clear(), kOk; }
  HResult EditSeqCommand(std::int32_t, std::int32_t, std::int32_t& v) override { return v = 0, kOk; }
  HResult GetClassItem(std::int32_t, std::int32_t, std::int32_t, std::int32_t& v) override { return v = 1, kOk; }
  HResult InitParams(std::int32_t, std::int32_t, std::int32_t& v) override { return v = 0, kOk; }
  HResult GetTemperature(double* t, std::int32_t* s, std::int32_t& v) override { return *t = 300, *s = 1, v = 0, kOk; }
  HResult SetTemperature(double, double, std::int32_t, std::int32_t& v) override { return v = 0, kOk; }
};

void BM_SequenceEngineLine(benchmark::State& state, const std::string& line) {
  sorbex::platform::TestPlatform platform;
  platform.activation().SetState(sorbex::platform::Activation::kInstalled);
  sorbex::sim::HostStandIn host;
  std::int32_t option = 1;
  host.RegisterMeasurement(option, "SRX2AC", "AcCmd", 1);
  IdleOption idle;
  sorbex::sim::SequenceEngine engine(host, idle);
  constexpr int kLines = 100;
  std::string text;
  for (int i = 0; i < kLines; ++i) text += line + "\n";
  // Each iteration parses and runs the whole 100-line text. Passing result.completed to
  // DoNotOptimize keeps the run from being discarded.
  for (auto _ : state) {
    const auto result = engine.Run(text);
    benchmark::DoNotOptimize(result.completed);
  }
  // Counting items as iterations times kLines makes the reported rate lines per second.
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK_CAPTURE(BM_SequenceEngineLine, remark, std::string("REM a remark"));
BENCHMARK_CAPTURE(BM_SequenceEngineLine, platform, std::string("TEMP 300 10 0"));
// The option line begins with "SRX2AC", the name registered for option 1, so it goes through the
// measurement lookup and the command life cycle, unlike the remark and TEMP lines.
BENCHMARK_CAPTURE(BM_SequenceEngineLine, option,
                  std::string("SRX2AC 0 1 2 0 1 3 0 1 100 1 1 1 \"Amp 5\" \"Frq 1000\""));

}  // namespace

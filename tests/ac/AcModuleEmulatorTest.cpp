#include <atomic>
#include <cmath>
#include <thread>

#include "ac/SorbexDictionary.h"
#include "services/TraceList.h"
#include "session/InstrumentSession.h"
#include "tests/ac/AcModuleFixture.h"

namespace sorbex::ac::test {
namespace {

using sim::modules::AcModuleEmulator;
using sim::modules::LockinSample;
using sim::modules::LockinSettings;
using sim::modules::ObjectDictionary;

class AcEmulatorTest : public AcModuleFixture {
 protected:
  void SetUp() override { Bring(); }
};

// Status 5 for a moment, then 2; a stop reaches 0 well within StopLockin's second.
TEST_F(AcEmulatorTest, StatusTimingOfStartAndStop) {
  Configure(1, 1000, 0.5, 10);
  ASSERT_EQ(module_->SendSDO(param::kRun, 1), 0);
  Advance(1);
  EXPECT_EQ(emulator_->MeasureStatus(), AcModuleEmulator::kBusy);
  Advance(AcModuleEmulator::kBusyMs);
  EXPECT_EQ(emulator_->MeasureStatus(), AcModuleEmulator::kMeasuring);
  // While busy or railed a second start is refused; a start while measuring restarts.
  ASSERT_EQ(module_->SendSDO(param::kRun, 0), 0);
  Advance(1);
  EXPECT_EQ(emulator_->MeasureStatus(), AcModuleEmulator::kMeasuring);
  Advance(AcModuleEmulator::kStopMs);
  EXPECT_EQ(emulator_->MeasureStatus(), AcModuleEmulator::kStopped);
  ASSERT_EQ(module_->SendSDO(param::kRun, 1), 0);
  EXPECT_NE(module_->SendSDO(param::kRun, 1), 0);
}

// One result per averaging period, numbered from 1 after each start.
TEST_F(AcEmulatorTest, OneResultPerAveragingPeriod) {
  struct Case {
    double frequency, seconds;
    std::int64_t periodMs;
  };
  for (const Case c : {Case{1000, 0.25, 250}, Case{40, 0.1, 100}, Case{12, 0.2, 167}}) {
    SCOPED_TRACE(c.frequency);
    Configure(1, c.frequency, c.seconds, 10);
    ASSERT_EQ(module_->StartMeasurement(), 0);
    EXPECT_EQ(emulator_->ResultNumber(), 0);
    Advance(5 * c.periodMs + c.periodMs / 2);
    EXPECT_EQ(emulator_->ResultNumber(), 5);
    ASSERT_EQ(module_->StopMeasurement(false), 0);
  }
}

// A signal that changes during the window is averaged over it: a ramp reads its middle.
class RampSignal final : public sim::modules::LockinSignal {
 public:
  explicit RampSignal(double startS) : startS_(startS) {}
  LockinSample Sample(const LockinSettings& s) override {
    LockinSample out;
    out.ch1 = {1e-3 * (s.timeS - startS_), 0};
    return out;
  }
  double CoilsetTemperatureK() override { return 0; }

 private:
  double startS_;
};

TEST_F(AcEmulatorTest, AResultAveragesTheWholeWindow) {
  Configure(1, 1000, 0.2, 1);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  const double windowStart = platform_.clock().Seconds();  // status 2: the first window opened
  emulator_->SetSignal(std::make_shared<RampSignal>(windowStart));
  Advance(210);
  TSorbexDataBlock block;
  TRawMeasureResults raw;
  ASSERT_EQ(module_->ReadResults(block, raw), 0);
  ASSERT_EQ(block.resultSequenceNum, 1);
  // Twenty sub-samples spread over 0.2 s: mean 0.1 s into the ramp, within the poll's step.
  EXPECT_NEAR(block.InPhaseVoltage, 1e-4, 3e-5);
  // Their spread is that of a uniform ramp over the window.
  EXPECT_NEAR(block.InPhaseStdDev, 1e-3 * 0.2 * std::sqrt(1.0 / 12.0 * 20.0 / 19.0), 5e-6);
}

TEST_F(AcEmulatorTest, ThermometerProcessDataOnlyWhenAsked) {
  Advance(1100);
  const int before = module_->Thermometer.Snapshot().status;
  EXPECT_EQ(before, 1);
  const std::array<std::uint8_t, 1> off{0};
  ASSERT_EQ(link_->WriteSDO(kNode, 0x1800, off, 2), 0);
  module_->Thermometer.Locked([](bus::ThermometerState& s) { s.status = 0; });
  Advance(2500);
  EXPECT_EQ(module_->Thermometer.Snapshot().status, 0);
}

TEST_F(AcEmulatorTest, LineFrequencyOnlyOnce) {
  int configured = -1;
  ASSERT_EQ(module_->ReadSDO(param::kLineFrequencySet, configured), 0);
  EXPECT_EQ(configured, 1);
  // A second initialisation leaves the configured line frequency alone.
  emulator_->Locked([](ObjectDictionary& d) { d.SetUnsigned(0x6A00, 3, 50); });
  ASSERT_EQ(module_->Initialize(), 0);
  int line = 0;
  ASSERT_EQ(module_->ReadSDO(param::kLineFrequency, line), 0);
  EXPECT_EQ(line, 50);
}

TEST_F(AcEmulatorTest, RawDataAreTraced) {
  logs_.trace.SetSwitches(services::kTraceAcSteps);
  signal_->Set({0.00048828125, 0}, {0, 0.00048828125}, 0);
  Configure(2, 1000, 0.1, 10);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  Advance(110);
  TSorbexDataBlock block;
  TRawMeasureResults raw;
  raw.measureType = kMeasureTypeDc;
  raw.pointType = 9;
  ASSERT_EQ(module_->ReadResults(block, raw), 0);
  bool found = false;
  for (const std::string& line : TraceTexts()) {
    if (line.starts_with("DC RawData,N,n,1,time,")) {
      found = true;
      // The harmonic mask and five harmonic pairs follow, as the module measures harmonics.
      EXPECT_TRUE(line.ends_with(
          ",gain,10,i1,0.0009765625,q1,0,i2,0,q2,0.0009765625,trimR,0,timrP,0,null,0,0,0,0,0,0,0,0,0,0,0,0"))
          << line;
    }
  }
  EXPECT_TRUE(found);
}

// The measurement thread reads results while the user-interface thread keeps the heartbeat and
// the thermometer going: every transfer completes and every block is whole.
TEST_F(AcEmulatorTest, ResultsAndHeartbeatFromTwoThreads) {
  signal_->Set({2e-4, 1e-4}, {0, 1e-4}, 0);
  Configure(1, 1000, 0.05, 10);
  ASSERT_EQ(module_->StartMeasurement(), 0);
  std::atomic<int> done{0}, failures{0};
  std::jthread measure([&] {
    for (int i = 0; i < 20; ++i) {
      TSorbexDataBlock block;
      TRawMeasureResults raw;
      if (module_->ReadResults(block, raw) != 0) ++failures;
      if (block.resultSequenceNum > 0 && (block.InPhaseVoltage != 2e-4f || block.QuadVoltageCh2 != 1e-4f)) ++failures;
    }
    ++done;
  });
  std::jthread heartbeat([&] {
    for (int i = 0; i < 20; ++i) {
      double kelvin = 0;
      if (module_->SendReverseHeartbeat(30) != 0 || module_->ReadThermometer(kelvin) != 0) ++failures;
    }
    ++done;
  });
  EXPECT_TRUE(DriveWorkers([&] { return 2 - done.load(); }, 2'000'000));
  measure.join();
  heartbeat.join();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(failures.load(), 0);
}

class VantorModuleTest : public bus::test::BusFixture {};

TEST_F(VantorModuleTest, TheVariantHasItsOwnIdentityAndNoHarmonics) {
  auto& emulator = AddEmulator<AcModuleEmulator>(AcModuleEmulator::kVantorNode, true);
  (void)emulator;
  // The Vantor variant's link names node 29 for the AC module.
  session::SessionOptions options;
  options.nodes.sorbex = AcModuleEmulator::kVantorNode;
  bool heartbeat = false;
  SorbexEnvironment& env = options.acModule;
  env.productName = "VANTOR";
  env.identity = "VANTOR";
  env.vantorMode = true;
  env.hooks.startHeartbeat = [&] { heartbeat = true; };
  session::InstrumentSession session(platform_.clock(), platform_.dispatcher(), logs_, std::move(options));
  ASSERT_EQ(session.Connect(), 0);
  ASSERT_NE(session.AcModule(), nullptr);
  TSorbexModule& m = *session.AcModule();
  ASSERT_EQ(m.Initialize(), 0);
  EXPECT_EQ(m.nodeId, 29);
  EXPECT_EQ(m.DeviceName, "Ostrel VANTOR Module");
  EXPECT_EQ(m.HarmonicsFW, 0);
  EXPECT_FALSE(heartbeat);
  EXPECT_EQ(m.Calibration().SerialNumber, "AC0042");
}

TEST_F(VantorModuleTest, TheFactoryBuildsTheDriverOnTheLinksNode) {
  bus::ModuleFactories factories;
  factories.sorbex = SorbexModuleFactory();
  can_ = std::make_unique<bus::TCAN>(link_, factories);
  can_->Create();
  ASSERT_NE(can_->SorbexModule, nullptr);
  auto* m = dynamic_cast<TSorbexModule*>(can_->SorbexModule.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nodeId, 22);
}

}  // namespace
}  // namespace sorbex::ac::test

// Nulling against the emulated module: the standard search with its limits and failures, the
// Vantor trim tables and target-phase stage, and the residual background on the virtual
// instrument's signal.
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

#include "ac/SorbexDictionary.h"
#include "bus/SimulationTable.h"
#include "platform/Format.h"
#include "services/TraceList.h"
#include "sim/instrument/SignalModel.h"
#include "tests/ac/AcModuleFixture.h"

namespace sorbex::ac::test {
namespace {

using sim::modules::AcModuleEmulator;
using sim::modules::ObjectDictionary;

struct NullingOutcome {
  int result = -1;
  int status = -1;
  double ratio = -1;
  double phase = -1;
  std::int64_t tookMs = 0;
};

class NullingTest : public AcModuleFixture {
 protected:
  explicit NullingTest(bool vantor = false) : AcModuleFixture(0, vantor) {}

  NullingOutcome Null(double drive, double frequency, double duration, int iNulling = 1, double targetPhase = 0,
                      const std::function<bool()>& stop = {}) {
    NullingOutcome o;
    const std::int64_t start = platform_.clock().NowMs();
    o.result = module_->NullSignal(drive, frequency, duration, iNulling, targetPhase, o.status, o.ratio, o.phase, stop);
    o.tookMs = platform_.clock().NowMs() - start;
    return o;
  }
  float Object(std::uint16_t index, std::uint8_t sub) {
    return emulator_->Locked([&](ObjectDictionary& d) { return d.Real32(index, sub); });
  }
  std::uint64_t Command() {
    return emulator_->Locked([](ObjectDictionary& d) { return d.Unsigned(0x6010, 4); });
  }
};

class StandardNullingTest : public NullingTest {
 protected:
  void SetUp() override { Bring(); }
};

TEST_F(StandardNullingTest, TheSearchNullsAtTheDriveUpToTheMaximumNullingField) {
  struct Case {
    double drive, maxField, sentField;
  };
  const Case cases[] = {{5, 1, 1}, {0.4, 1, 0.4}, {5, 8, 5}};
  signal_->Set({3e-4, -4e-4}, {0, -1e-4}, 0);
  logs_.trace.SetSwitches(services::kTraceAcSteps);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    module_->Calibration().MaxNullingField = c.maxField;
    const NullingOutcome o = Null(c.drive, 1000, 2);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.status, TSorbexModule::kNullingFinished);
    EXPECT_FLOAT_EQ(Object(0x6010, 1), static_cast<float>(c.sentField));
    EXPECT_FLOAT_EQ(Object(0x6010, 2), 1000.0f);
    EXPECT_FLOAT_EQ(Object(0x6010, 3), 1.0f);
    // The trim handed back is the module's: |ch1 per Oe| / (1 uV per Oe Hz x 1 kHz), at ch1's angle.
    const AcModuleEmulator::Trim trim = emulator_->TrimInUse();
    EXPECT_TRUE(trim.on);
    EXPECT_NEAR(o.ratio, 0.5, 1e-6);
    EXPECT_NEAR(o.phase, 360 + std::atan2(-4.0, 3.0) * 180 / std::numbers::pi, 1e-3);
    EXPECT_EQ(o.ratio, trim.ratio);
    EXPECT_EQ(o.phase, trim.phaseDeg);
    EXPECT_TRUE(HasTrace(platform::Format("AC nulling %g max %g Oe 1000 Hz", c.drive, c.maxField)));
  }
}

TEST_F(StandardNullingTest, AModuleThatNeverFinishesTimesOutOnTheClock) {
  struct Case {
    double duration;
    std::int64_t limitMs;
  };
  // 4 x duration, at least 30 s.
  const Case cases[] = {{2, 30000}, {10, 40000}};
  emulator_->SetStuckNullingStatus(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    const NullingOutcome o = Null(1, 500, c.duration);
    EXPECT_EQ(o.result, TSorbexModule::kNullingTimeoutResult);
    EXPECT_GT(o.tookMs, c.limitMs);
    EXPECT_LE(o.tookMs, c.limitMs + TSorbexModule::kNullingSettleMs + TSorbexModule::kNullingPollMs);
    // Nulling is switched off after the failure.
    EXPECT_EQ(Command(), 0u);
    EXPECT_FALSE(emulator_->TrimInUse().on);
  }
}

TEST_F(StandardNullingTest, AFailedSearchOrAStopEndsWithOneAndSwitchesNullingOff) {
  struct Case {
    const char* what;
    bool fault;
    std::int64_t stopAfterMs;  // -1: never
    bool deactivate;           // the option goes away instead of the run stopping
    int status;
    std::int64_t atMostMs;
  };
  const Case cases[] = {
      // The search reports 4 once its time is up.
      {"module failure", true, -1, false, TSorbexModule::kNullingFailed, 5000},
      // A stop is seen at the next poll, long before the search would finish.
      {"stop request", false, 1200, false, 1, 2100},
      {"deactivation", false, 1200, true, 1, 2100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emulator_->SetNullingFault(c.fault);
    const std::int64_t start = platform_.clock().NowMs();
    auto stop = [&] {
      if (c.stopAfterMs < 0 || platform_.clock().NowMs() - start < c.stopAfterMs) return false;
      if (!c.deactivate) return true;
      platform_.activation().SetState(platform::Activation::kDeactivated);
      return false;
    };
    const NullingOutcome o = Null(1, 1000, 1, 1, 0, stop);
    platform_.activation().SetState(platform::Activation::kInstalled);
    EXPECT_EQ(o.result, TSorbexModule::kNullingFailedResult);
    EXPECT_EQ(o.status, c.status);
    EXPECT_LE(o.tookMs, c.atMostMs);
    EXPECT_EQ(Command(), 0u);
    EXPECT_FALSE(emulator_->TrimInUse().on);
  }
}

class SimulatedNullingTest : public AcModuleFixture {
 protected:
  SimulatedNullingTest() : AcModuleFixture(services::kSimAcModule) {}
};

TEST_F(SimulatedNullingTest, ASimulatedModuleFinishesAtOnceAndKeepsTheField) {
  Connect();
  TSorbexModule m(link_);
  ASSERT_EQ(m.Initialize(), 0);
  const std::int64_t start = platform_.clock().NowMs();
  NullingOutcome o;
  o.result = m.NullSignalStandard(5, 1000, 1, o.status, o.ratio, o.phase);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.status, TSorbexModule::kNullingFinished);
  EXPECT_EQ(platform_.clock().NowMs(), start);
  // The field reaches the simulation table, limited; nothing reaches the module.
  EXPECT_EQ(bus::SimulationTable::Process().Get(param::kNullingField), 1);
  EXPECT_EQ(emulator_->Locked([](ObjectDictionary& d) { return d.Real32(0x6010, 1); }), 0.0f);
}

class VantorNullingTest : public NullingTest {
 protected:
  VantorNullingTest() : NullingTest(true) {}
  void SetUp() override {
    SorbexEnvironment env;
    env.vantorMode = true;
    env.identity = "VANTOR";
    Bring(std::move(env));
    signal_->Set({1e-6, 0}, {0, 1e-6}, 0);
    Configure(2, 1000, 0.1, -2);
  }
  // Tables ending at the given frequencies; ratio and phase as given at each table's points.
  void Tables(std::initializer_list<std::pair<double, std::pair<double, double>>> tables) {
    config::TCoilCalibration& coil = module_->Coil();
    coil.nTrimTables = 0;
    for (const auto& [lastHz, trim] : tables) {
      const auto i = static_cast<std::size_t>(coil.nTrimTables++);
      coil.TrimRatioTable[i].Clear();
      coil.TrimPhaseTable[i].Clear();
      for (const double f : {10.0, lastHz}) {
        coil.TrimRatioTable[i].Add(f, trim.first);
        coil.TrimPhaseTable[i].Add(f, trim.second);
      }
      coil.TrimRatioTable[i].Validate();
      coil.TrimPhaseTable[i].Validate();
    }
  }
};

TEST_F(VantorNullingTest, TheTrimComesFromTheFirstTableThatReachesTheFrequency) {
  struct Case {
    double frequency;
    double ratio, phase;  // table values of the chosen table
    double sentRatio, sentPhase;
  };
  const Case cases[] = {
      {3000, 0.3, 20, 0.3, 20},      // the second table: the first ends at 1000 Hz
      {800, 0.1, 10, 0.1, 10},       // the first table
      {8000, 0, 0, 0, 0},            // no table reaches it
      {800, -0.2, -10, 0, 350},      // a negative ratio is 0; the phase wraps
      {800, 0.2, -400, 0.2, 320},    // into [0, 360) however far out
      {800, 0.2, 725, 0.2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    if (c.frequency == 3000) {
      Tables({{1000, {0.1, 10}}, {5000, {0.3, 20}}});
    } else {
      Tables({{1000, {c.ratio, c.phase}}, {5000, {0.9, 90}}});
    }
    module_->Calibration().MaxNullingField = 1;
    const NullingOutcome o = Null(5, c.frequency, 1);
    EXPECT_EQ(o.result, 0);
    // The Vantor drive goes unlimited to the nulling field.
    EXPECT_FLOAT_EQ(Object(0x6010, 1), 5.0f);
    EXPECT_NEAR(Object(0x6011, 1), c.sentRatio, 1e-6);
    EXPECT_NEAR(Object(0x6011, 2), c.sentPhase, 1e-4);
    EXPECT_NEAR(o.ratio, c.sentRatio, 1e-6);
    EXPECT_NEAR(o.phase, c.sentPhase, 1e-4);
    // Measuring resumed.
    EXPECT_EQ(emulator_->MeasureStatus(), AcModuleEmulator::kMeasuring);
  }
}

TEST_F(VantorNullingTest, WithoutTablesNothingIsWrittenAndTheModulesTrimIsReadBack) {
  module_->Coil().nTrimTables = 0;
  ASSERT_EQ(module_->SetTrimRatio(0.7), 0);
  ASSERT_EQ(module_->SetTrimPhase(33), 0);
  const NullingOutcome o = Null(2, 1000, 1);
  EXPECT_EQ(o.result, 0);
  // No waits: only the two reads of the trim.
  EXPECT_LT(o.tookMs, 20);
  EXPECT_NEAR(o.ratio, 0.7, 1e-6);
  EXPECT_NEAR(o.phase, 33, 1e-5);
  EXPECT_EQ(Object(0x6010, 1), 0.0f);
}

TEST_F(VantorNullingTest, TheTargetPhaseStageDependsOnFirmwareAndEndsAsTheModuleSays) {
  struct Case {
    const char* what;
    int firmware;
    int iNulling;
    bool fault;                        // the module's target-phase nulling fails (status 4)
    std::optional<std::uint8_t> stuck;  // the status reads this throughout
    bool stopInStage;                  // a stop request once the stage has begun
    int result;
    bool stage;    // parameter 47 written and command 3 sent
    bool measuring;  // measuring restarted
    bool nullingOff;
  };
  const Case cases[] = {
      {"old firmware", 1319, 2, false, std::nullopt, false, 0, false, true, false},
      {"nulling count 1", 1320, 1, false, std::nullopt, false, 0, false, true, false},
      {"finished", 1320, 2, false, std::nullopt, false, 0, true, true, false},
      // A failed stage is a failure even though the restart works.
      {"failed", 1320, 2, true, std::nullopt, false, TSorbexModule::kDrTimeoutResult, true, true, true},
      {"stopped", 1320, 2, false, std::nullopt, true, TSorbexModule::kDrStoppedResult, true, false, true},
      {"never ends", 1320, 2, false, std::uint8_t{3}, false, TSorbexModule::kDrTimeoutResult, true, true, true},
  };
  Tables({{5000, {0.2, 45}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(module_->StopMeasurement(false), 0);
    ASSERT_EQ(module_->NullCoil(0), 0);
    emulator_->Locked([](ObjectDictionary& d) { d.SetReal32(0x6015, 6, 999); });
    emulator_->SetNullingFault(c.fault);
    emulator_->SetStuckNullingStatus(c.stuck);
    module_->FwVersion = c.firmware;
    auto stop = [&] { return c.stopInStage && Command() == TSorbexModule::kNullingTargetPhaseCommand; };
    const NullingOutcome o = Null(2, 1000, 1, c.iNulling, 90, stop);
    EXPECT_EQ(o.result, c.result);
    // 90 degrees of target phase go out as 0.
    EXPECT_EQ(Object(0x6015, 6), c.stage ? 0.0f : 999.0f);
    EXPECT_EQ(emulator_->MeasureStatus() == AcModuleEmulator::kMeasuring, c.measuring);
    EXPECT_EQ(Command() == 0, c.nullingOff);
    if (c.stuck) {
      EXPECT_GT(o.tookMs, TSorbexModule::kTargetPhaseLimitMs);
    }
  }
  emulator_->SetStuckNullingStatus(std::nullopt);
}

// The empty coilset on the virtual instrument's signal: the drive's leak through the
// gradiometer's imbalance, with a front end that turns and shrinks it with frequency.
class ResidualTest : public bus::test::BusFixture {
 protected:
  void SetUp() override {
    sim::instrument::SignalSettings s;
    s.noiseV = 1e-8;
    s.frontEndPoleHz = 3000;
    s.frontEndDelayS = 2e-5;
    signal_ = std::make_shared<sim::instrument::SignalModel>(s, nullptr, nullptr, [] { return 10.0; },
                                                             [] { return 0.0; });
    emulator_ = &AddEmulator<AcModuleEmulator>(bus::test::kAcNode);
    emulator_->SetSignal(signal_);
    Connect();
    module_ = std::make_shared<TSorbexModule>(link_);
    link_->Events().Set(bus::test::kAcNode, module_);
    ASSERT_EQ(module_->Initialize(), 0);
    ASSERT_EQ(can_->SetOperational(), 0);
  }
  // A fresh result of the running module.
  TSorbexDataBlock Result(double seconds) {
    int before = 0;
    module_->GetResultNumber(before);
    int now = before;
    for (int i = 0; i < 100 && now < before + 2; ++i) {
      Advance(static_cast<std::int64_t>(seconds * 1000));
      module_->GetResultNumber(now);
    }
    TSorbexDataBlock block;
    TRawMeasureResults raw;
    EXPECT_EQ(module_->ReadResults(block, raw), 0);
    return block;
  }

  std::shared_ptr<sim::instrument::SignalModel> signal_;
  AcModuleEmulator* emulator_ = nullptr;
  std::shared_ptr<TSorbexModule> module_;
};

TEST_F(ResidualTest, NullingLeavesLessThanOnePercentOfTheBackground) {
  struct Case {
    double drive, frequency;
  };
  // Nulled at 1 Oe at most, measured at the drive.
  const Case cases[] = {{5, 1000}, {10, 100}, {0.5, 5000}, {2, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    const double seconds = std::max(0.1, 2 / c.frequency);
    ASSERT_EQ(module_->NullCoil(0), 0);
    ASSERT_EQ(module_->SetAveragingTime(0, seconds, 0, c.frequency), 0);
    ASSERT_EQ(module_->SetDriveFrequency(c.frequency), 0);
    ASSERT_EQ(module_->SetDriveField(c.drive), 0);
    ASSERT_EQ(module_->WriteGain(-2), 0);
    ASSERT_EQ(module_->SetMeasureMode(0, 0), 0);
    ASSERT_EQ(module_->StartMeasurement(), 0);
    const TSorbexDataBlock before = Result(seconds);
    int status = 0;
    double ratio = 0, phase = 0;
    ASSERT_EQ(module_->NullSignal(c.drive, c.frequency, seconds, 1, 0, status, ratio, phase), 0);
    const TSorbexDataBlock after = Result(seconds);
    const std::complex<double> bg(before.InPhaseVoltage, before.QuadVoltage);
    const std::complex<double> residual(after.InPhaseVoltage, after.QuadVoltage);
    EXPECT_LT(std::abs(residual), 0.01 * std::abs(bg)) << std::abs(bg);
    // The calibration coil's signal (channel 2 less channel 1) is the trim's to leave alone.
    const std::complex<double> calBefore = std::complex<double>(before.InPhaseVoltageCh2, before.QuadVoltageCh2) - bg;
    const std::complex<double> calAfter =
        std::complex<double>(after.InPhaseVoltageCh2, after.QuadVoltageCh2) - residual;
    EXPECT_LT(std::abs(calAfter - calBefore), 0.01 * std::abs(calBefore));
    ASSERT_EQ(module_->StopMeasurement(false), 0);
  }
}

}  // namespace
}  // namespace sorbex::ac::test

/*
 * Tests TMotor's oscillation and measurement features against the motor emulator. It covers the
 * phasor results after settling, the timing of a frequency change, the amplitude wait budget, the
 * oven amplitude cap, failed results reads, position process data, throttled temperature reads,
 * the follow-error setting, defaults from a config file, a firmware version check, state writes
 * blocked by a fault, and behaviour after deactivation. Durations are measured with
 * platform::MsClock, which the driver's waits advance.
 */
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>

#include "cancomm/ZvApi.h"
#include "tests/motor/MotorFixture.h"

namespace sorbex::bus::test {
namespace {

using sim::modules::MotorEmulator;

class MotorOscillationTest : public MotorFixture {};

TEST_F(MotorOscillationTest, OscillationSettlesAndTheResultsMatchTheEmulatorsPhasor) {
  TMotor& m = Ready();
  ASSERT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 30), 0);
  EXPECT_EQ(m.SetOscillation(2, 40), 0);
  EXPECT_EQ(m.WaitForAmplitude(40), 0);
  double amplitude = 0;
  ASSERT_EQ(m.ReadSDO(motor::kAmplitude, amplitude), 0);
  EXPECT_NEAR(amplitude, 2, 0.01);
  TMotorResults results;
  // The second read, 2000 ms later, covers 40 Hz × 2 s = 80 cycles. In-phase and quadrature are 2
  // cos and 2 sin of the emulator's phase, and the squared terms get a wider tolerance.
  ASSERT_EQ(m.ReadMotorResults(motor::kResults, results), 0);  // starts the averaging window
  Advance(2000);
  ASSERT_EQ(m.ReadMotorResults(motor::kResults, results), 0);
  const double phase = emulator_->Motion().phaseRad;
  EXPECT_NEAR(results.Ampl_i, 2 * std::cos(phase), 1e-3);
  EXPECT_NEAR(results.Ampl_q, 2 * std::sin(phase), 1e-3);
  EXPECT_NEAR(results.Ampl_i2, 4 * std::cos(phase) * std::cos(phase), 2e-3);
  EXPECT_NEAR(results.Ampl_q2, 4 * std::sin(phase) * std::sin(phase), 2e-3);
  EXPECT_NEAR(results.Cycles, 80, 2);
  EXPECT_EQ(results.Signature, MotorEmulator::kSignature);
  EXPECT_NEAR(emulator_->Motion().centreMm, 30, 1e-3);
}

TEST_F(MotorOscillationTest, AFrequencyChangeRunsTheFrequencySequenceOnlyWhenItChanges) {
  TMotor& m = Ready();
  struct Case {
    double frequency;
    std::int64_t takesMs;  // amplitude waits 2 x 2500, state and target waits 5 x 100, oscillation 100
  };
  // The first change from 40 to 25 Hz runs the whole sequence: 2500 + 500 + 100 + 2500 = 5600 ms.
  // Repeating 25 Hz, or asking for 25.0005 Hz, which counts as unchanged, costs only 100 + 2500 =
  // 2600 ms.
  const Case cases[] = {{25, 2500 + 500 + 100 + 2500}, {25, 100 + 2500}, {25.0005, 100 + 2500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    const std::int64_t start = platform::MsClock();
    EXPECT_EQ(m.SetOscillation(1, c.frequency), 0);
    const std::int64_t took = platform::MsClock() - start;
    EXPECT_GE(took, c.takesMs);
    EXPECT_LE(took, c.takesMs + 100);
    EXPECT_NEAR(emulator_->Motion().frequencyHz, 25, 1e-4);
    EXPECT_EQ(emulator_->MotorState(), 2);
  }
}

TEST_F(MotorOscillationTest, WaitForAmplitudeKeepsToItsBudget) {
  struct Case {
    double frequency;
    std::int64_t atMostMs;
  };
  // 0.2 Hz: a 5250 ms period would outlast the 2000 ms budget; 0 and below use the default.
  const Case cases[] = {{0.2, 2000}, {0, 2050}, {-3, 2050}, {40, 2050}};
  TMotor& m = Ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    ASSERT_EQ(m.SendSDO(motor::kAmplitude, 1.5), 0);  // starts a change the loop watches
    const std::int64_t start = platform::MsClock();
    EXPECT_EQ(m.WaitForAmplitude(c.frequency), 0);
    const std::int64_t took = platform::MsClock() - start;
    EXPECT_LE(took, c.atMostMs + 100);
    // Every case waits at least 500 ms, even with a default or unusable frequency.
    EXPECT_GE(took, 500);
    ASSERT_EQ(m.SendSDO(motor::kAmplitude, 0.0), 0);
    // The amplitude goes back to zero and is given 5000 ms to settle, so each case starts from
    // rest.
    Advance(5000);
  }
}

// With the oven active, a request for 3 mm is cut to 2 mm with a status message, and 0x6002 sub 2
// reads back 0.002 m. A request of 1.5 mm is within the cap and logs nothing.
TEST_F(MotorOscillationTest, OvenCutsTheAmplitudeToTwoMillimetres) {
  MotorSettings settings;
  settings.ovenActive = [] { return true; };
  TMotor& m = Ready({.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 0, .startOn = true}, settings);
  EXPECT_EQ(m.SetAmplitude(3), 0);
  EXPECT_TRUE(HasStatus("Amplitude = 3 exceeds maximum (2mm) for Oven, using 2mm."));
  EXPECT_NEAR(ReadReal(0x6002, 2) * 1000, 2, 0.05);
  EXPECT_EQ(m.Status.LastAmplitude.load(), 2);
  ClearLogs();
  EXPECT_EQ(m.SetAmplitude(1.5), 0);
  EXPECT_TRUE(StatusTexts().empty());
}

TEST_F(MotorOscillationTest, MotionResultsOfTheWrongLengthOrFailedReadsAreErrors) {
  TMotor& m = Ready();
  TMotorResults results;
  // A 16-byte answer gives ZV_PROTOCOL_ERROR and leaves the results at zero. FailResultsReads(2)
  // makes exactly the next two reads fail.
  emulator_->InjectShortAnswer(0x6003, 3, 16);
  EXPECT_EQ(m.ReadMotorResults(motor::kResults, results), ZV_PROTOCOL_ERROR);
  EXPECT_EQ(results.Cycles, 0);
  EXPECT_EQ(results.Ampl_i, 0);
  emulator_->ClearInjectedFaults();
  emulator_->FailResultsReads(2);
  EXPECT_NE(m.ReadMotorResults(motor::kResults, results), 0);
  EXPECT_NE(m.ReadMotorResults(motor::kResults, results), 0);
  EXPECT_EQ(m.ReadMotorResults(motor::kResults, results), 0);
}

TEST_F(MotorOscillationTest, PositionProcessDataWhenTheTransmissionTypeAsksForIt) {
  TMotor& m = Ready();
  ASSERT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 12), 0);
  ASSERT_EQ(can_->SetOperational(), 0);
  m.Capture.capturing = true;
  Advance(100);
  // With capture on but the default transmission type, 100 ms bring no samples.
  EXPECT_EQ(m.Capture.pdo1.Count(), 0u);
  const std::array<std::uint8_t, 1> type{255};
  // Setting transmission type 255 at 0x1800 sub 2 starts position frames: about 20 in 200 ms. The
  // last one holds 12 mm as a float in metres, 0.012.
  ASSERT_EQ(link_->WriteSDO(MotorEmulator::kNode, 0x1800, type, 2), 0);
  Advance(200);
  const auto samples = m.Capture.pdo1.Copy();
  EXPECT_GE(samples.size(), 18u);
  EXPECT_LE(samples.size(), 22u);
  ASSERT_FALSE(samples.empty());
  EXPECT_NEAR(std::bit_cast<float>(samples.back().word), 0.012f, 1e-6f);
  EXPECT_GT(samples.back().timeStamp, samples.front().timeStamp);
  m.Capture.capturing = false;
}

TEST_F(MotorOscillationTest, TemperaturesAreReadAtMostOncePerSecond) {
  TMotor& m = Ready();
  emulator_->SetTemperatures(36, 41);
  // The first update reads both temperatures at once. A second update 500 ms later keeps the old
  // values, and one 1100 ms after the first read picks up the new board temperature.
  EXPECT_EQ(m.UpdateMotorTemperatures(), 0);
  EXPECT_NEAR(m.Status.MotorBoardTemp.load(), 36, 1e-4);
  EXPECT_NEAR(m.Status.MotorHeatsinkTemp.load(), 41, 1e-4);
  emulator_->SetTemperatures(50, 0);
  Advance(500);
  m.UpdateMotorTemperatures();
  EXPECT_NEAR(m.Status.MotorBoardTemp.load(), 36, 1e-4);
  Advance(600);
  m.UpdateMotorTemperatures();
  EXPECT_NEAR(m.Status.MotorBoardTemp.load(), 50, 1e-4);
  EXPECT_NEAR(m.Status.MotorHeatsinkTemp.load(), 41, 1e-4);  // 0 is no reading
}

TEST_F(MotorOscillationTest, MaxFollowErrorComesFromTheSetting) {
  struct Case {
    double setting;
    double written;
  };
  // Calibration.MaxFollowError always keeps the setting, but only 12 is written to 0x600B sub 1.
  // For a setting of 2, the module keeps its own 30.
  const Case cases[] = {{12, 12}, {2, 30}};  // 2 and below leave the module's own value
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    MotorSettings settings;
    settings.maxFollowError = c.setting;
    TMotor& m = Ready({.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 0, .startOn = true}, settings);
    EXPECT_EQ(m.Calibration.MaxFollowError, c.setting);
    EXPECT_NEAR(ReadReal(0x600B, 1), c.written, 1e-5);
    motor_.reset();
    emulators_.clear();
  }
}

TEST_F(MotorOscillationTest, MeasurementDefaultsWithAndWithoutAMotorFile) {
  const std::string file = (dir_ / "MOTOR.CFG").string();
  std::ofstream(file) << "[DEFAULTS]\nFREQ_DEF=25\nCURRENT_DEF=1.5\n";
  struct Case {
    std::string fileName;
    double frequency;
    double currentLimit;
  };
  // Without a file: 40 Hz and the module's own limit (its list says 2 A), never 0.
  const Case cases[] = {{"", 40, 2}, {(dir_ / "MISSING.CFG").string(), 40, 2}, {file, 25, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    MotorSettings settings;
    settings.configFileName = c.fileName;
    TMotor& m = Ready({.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 0, .startOn = true}, settings);
    EXPECT_EQ(m.Calibration.MeasureFrequency, c.frequency);
    EXPECT_EQ(m.Calibration.MeasureCurrentLimit, c.currentLimit);
    EXPECT_NEAR(emulator_->Motion().frequencyHz, c.frequency, 1e-5);
    motor_.reset();
    emulators_.clear();
  }
}

TEST_F(MotorOscillationTest, OldFirmwareSwitchesFollowingErrorCheckingOff) {
  struct Case {
    const char* version;
    int enabled;
  };
  // Follow-error checking stays on only for "01.02.10" and "01.01.11". It is forced off for
  // "01.01.10", "00.00.00" and "1.1.10", which lacks leading zeros.
  const Case cases[] = {{"01.01.10", 0}, {"01.02.10", 1}, {"01.01.11", 1}, {"00.00.00", 0}, {"1.1.10", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Emulator().SetIdentity("Ostrel Motor Module", "Rev A", c.version);
    MotorSettings settings;
    settings.enableFollowError = 1;
    TMotor& m = Driver(settings);
    EXPECT_EQ(m.Initialize(MotorEmulator::kNode), 0);
    EXPECT_EQ(m.EnableFollowError.load(), c.enabled);
    motor_.reset();
    emulators_.clear();
  }
}

// After a following-error emergency the fault is 2 and the module is off. A state write then
// returns 0 without reaching the module and sets StateWriteSkipped.
TEST_F(MotorOscillationTest, StateWritesOfAFaultedMotorAreSkippedVisibly) {
  TMotor& m = Ready();
  emulator_->RaiseFollowingError();
  Advance(50);
  EXPECT_EQ(m.MotorFault.load(), 2);
  EXPECT_EQ(emulator_->MotorState(), 0);  // the module switched itself off
  EXPECT_FALSE(m.StateWriteSkipped.load());
  EXPECT_EQ(m.SendSDO(motor::kState, 1), 0);
  EXPECT_TRUE(m.StateWriteSkipped.load());
  EXPECT_EQ(emulator_->MotorState(), 0);
}

TEST_F(MotorOscillationTest, TheFaultRuleHoldsForEitherOverloadThroughTheBaseClass) {
  struct Case {
    const char* name;
    std::function<int(TModule&)> write;
  };
  // Both overloads are called through a TModule reference, so the skip must work through the base
  // class as well.
  const Case cases[] = {{"real", [](TModule& module) { return module.SendSDO(motor::kState, 1.0); }},
                        {"integer", [](TModule& module) { return module.SendSDO(motor::kState, 1); }}};
  TMotor& m = Ready();
  emulator_->RaiseFollowingError();
  Advance(50);
  ASSERT_NE(m.MotorFault.load(), 0);
  ASSERT_EQ(emulator_->MotorState(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is cleared before each write, so each overload has to set it again on its own.
    m.StateWriteSkipped = false;
    EXPECT_EQ(c.write(m), 0);
    EXPECT_TRUE(m.StateWriteSkipped.load());
    EXPECT_EQ(emulator_->MotorState(), 0);
  }
}

}  // namespace
}  // namespace sorbex::bus::test

namespace sorbex::bus::test {
namespace {

TEST_F(MotorOscillationTest, AtDeactivationTheWaitsEndButTheSampleIsStillLowered) {
  TMotor& m = Ready();
  ASSERT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 30), 0);
  ASSERT_EQ(m.SetOscillation(1, 40), 0);
  // Once deactivated, the amplitude and frequency waits end at once, but the new frequency is
  // still applied. Activation is set back to installed at the end so later tests wait normally.
  platform_.activation().SetState(platform::Activation::kDeactivated);
  std::int64_t start = platform::MsClock();
  EXPECT_EQ(m.SetOscillation(1.5, 25), 0);
  EXPECT_EQ(m.WaitForAmplitude(25), 0);
  EXPECT_LT(platform::MsClock() - start, 100);  // only the transfers' own time
  EXPECT_NEAR(emulator_->Motion().frequencyHz, 25, 1e-5);
  start = platform::MsClock();
  // Shutdown still lowers the 30 mm to the floor, logs its message and switches the module off.
  EXPECT_EQ(m.ShutDownMotor(), 0);
  EXPECT_TRUE(HasStatus("Lowering and shutting off motor, please wait"));
  EXPECT_EQ(emulator_->MotorState(), 0);
  EXPECT_NEAR(emulator_->PhysicalPositionMm(), 0, 0.01);
  // 30 mm at the touchdown velocity, bounded by the move's deadline.
  EXPECT_LT(platform::MsClock() - start, 15000);
  platform_.activation().SetState(platform::Activation::kInstalled);
}

}  // namespace
}  // namespace sorbex::bus::test

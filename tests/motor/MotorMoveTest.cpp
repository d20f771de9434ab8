/*
 * Tests TMotor's motion against the motor emulator on the manual clock. It covers initialisation
 * from the on, off and boot-loader states; moves that are reached, stalled, timed out, aborted or
 * refused; a move on a worker thread; a sample sinking when its current is cut; shutdown; the
 * factory; and offline detection and module reset. Tests that loop over cases reset motor_ and
 * clear emulators_ at the end of each pass, so the next Ready or Emulator builds a new pair.
 * Durations are measured with platform::MsClock, which the driver's own waits advance.
 */
#include <future>
#include <thread>

#include "cancomm/BoardControl.h"
#include "cancomm/SdoAbort.h"
#include "tests/motor/MotorFixture.h"

namespace sorbex::bus::test {
namespace {

using sim::modules::MotorGeometry;
using sim::modules::MotorModel;

class MotorMoveTest : public MotorFixture {};

// Starting on at 20 mm, initialisation leaves the module at the floor, in state 2, with zero
// amplitude at 40 Hz and the home current limit. The velocity at 0x6001 sub 2, times 1000, matches
// MaxVelocity. Identity, emergency numbers and SROM data are read from the emulator.
TEST_F(MotorMoveTest, InitializeFromOnPutsTheOriginAtTheFloor) {
  TMotor& m = Ready();
  auto& e = *emulator_;
  EXPECT_EQ(e.PhysicalPositionMm(), 0);
  EXPECT_NEAR(e.ScalePositionMm(), 0, 1e-4);
  EXPECT_EQ(e.MotorState(), 2);
  EXPECT_EQ(e.AmplitudeMm(), 0);
  EXPECT_NEAR(e.CurrentLimitA(), m.Calibration.HomeCurrentLimit, 1e-6);
  EXPECT_NEAR(ReadReal(0x6001, 2) * 1000, m.Calibration.MaxVelocity, 1e-3);
  EXPECT_NEAR(e.Motion().frequencyHz, 40, 1e-6);
  EXPECT_EQ(m.Status.LastFrequency.load(), 40);
  EXPECT_EQ(m.Status.LastAmplitude.load(), 0);
  EXPECT_EQ(m.Calibration.MaxTravel, 65);
  EXPECT_EQ(m.DeviceName, "Ostrel Motor Module");
  EXPECT_EQ(m.SoftwareVersion, "02.03.07");
  EXPECT_EQ(m.EmergencyNumbers.followingError.load(), e.DescriptionNumber("{8,1}"));
  EXPECT_EQ(m.EmergencyNumbers.encoder.load(), e.DescriptionNumber("{8,0}"));
  EXPECT_FALSE(m.SromData.Empty());
}

// Starting off with a scale offset of 7 mm, initialisation writes the controller gains to 0x6007
// subs 1 and 5, zeroes the scale where the module rests, switches it to state 2, and reports no
// error.
TEST_F(MotorMoveTest, InitializeFromOffStoresTheControllerAndHoldsWhereItRests) {
  TMotor& m = Ready({.topStopMm = 80, .initialPositionMm = 0, .scaleOffsetMm = 7, .startOn = false});
  auto& e = *emulator_;
  EXPECT_NEAR(ReadReal(0x6007, 1), m.Calibration.Kp, 1e-6);
  EXPECT_NEAR(ReadReal(0x6007, 5), m.Calibration.ILimit, 1e-6);
  EXPECT_NEAR(e.PhysicalPositionMm(), 0, 1e-4);
  EXPECT_NEAR(e.ScalePositionMm(), 0, 1e-4);
  EXPECT_EQ(e.MotorState(), 2);
  EXPECT_FALSE(HasStatus("Cannot initialize motor from Off state"));
}

// An emulator in boot state 1 makes Initialize fail and log the boot-state status text.
TEST_F(MotorMoveTest, ModuleInItsBootLoaderIsNotInitialised) {
  Emulator().SetBootState(1);
  TMotor& m = Driver();
  EXPECT_NE(m.Initialize(sim::modules::MotorEmulator::kNode), 0);
  EXPECT_TRUE(HasStatus("CAN I/O Error, Unable to initialize Motor module (InBootState)"));
}

TEST_F(MotorMoveTest, MovesEndReachedStalledOrAtTheirDeadline) {
  struct Case {
    const char* name;
    double target;
    std::optional<double> obstacle;
    MoveOutcome outcome;
    double endsAt;  // scale mm
  };
  const Case cases[] = {
      {"up to a target", 30, {}, MoveOutcome::kReached, 30},
      {"down into the floor", -10, {}, MoveOutcome::kStalled, 0},
      {"up into the top stop", 100, {}, MoveOutcome::kStalled, 80},
      {"up against an obstacle", 50, 25, MoveOutcome::kStalled, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMotor& m = Ready();
    auto& e = *emulator_;
    // Each case first moves to 10 mm before its obstacle is set, so every move starts from the
    // same place.
    ASSERT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 10), 0);
    e.SetObstacle(c.obstacle);
    MoveReport report;
    // The report must agree with the emulator's scale position to within 0.15 mm.
    EXPECT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, c.target, &report), 0);
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_NEAR(e.ScalePositionMm(), c.endsAt, 0.15);
    EXPECT_NEAR(report.position, c.endsAt, 0.15);
    if (c.outcome == MoveOutcome::kStalled) {
      // Told to stop where it stalled: the servo lets go of the stop.
      EXPECT_NEAR(e.TargetScaleMm(), report.position, 1e-3);
      Advance(200);
      // After 200 ms the current has dropped to about 0.06 A, so the motor is no longer pushing
      // against what stopped it.
      EXPECT_NEAR(e.CurrentA(), 0.06, 0.01);
    }
    motor_.reset();
    emulators_.clear();
  }
}

TEST_F(MotorMoveTest, AMoveTooSlowForItsDeadlineEndsThere) {
  struct Case {
    double target;
    std::int64_t deadlineMs;  // 1.5 x the expected time at the 100 mm/s read back, + 3000 ms
  };
  // A target beyond the travel span is still sent; only the expected time uses the span (75 mm).
  const Case cases[] = {{50, 3450}, {220, 4125}};
  // Worked deadlines: 50 mm from 20 is 30 mm, which takes 300 ms at 100 mm/s, and 1.5 × 300 + 3000
  // = 3450. The 220 mm target is counted as the 75 mm span, which takes 750 ms, and 1.5 × 750 +
  // 3000 = 4125.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    MotorModel slow;
    slow.maxVelocity = 1;
    // The emulator's velocity cap is 1, while the driver is told 100, so the move falls far short.
    // The report stays below 30 mm.
    Emulator({.topStopMm = 300, .initialPositionMm = 20, .scaleOffsetMm = 0, .startOn = true}, slow);
    TMotor& m = Driver();
    ASSERT_EQ(m.SendSDO(motor::kVelocity, 100.0), 0);
    const std::int64_t start = platform::MsClock();
    MoveReport report;
    EXPECT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 1, c.target, &report), 0);
    EXPECT_EQ(report.outcome, MoveOutcome::kTimedOut);
    EXPECT_NEAR(emulator_->TargetScaleMm(), c.target, 1e-3);
    // The target write, its 200 ms wait, the loop up to the deadline, the final 200 ms wait.
    const std::int64_t took = platform::MsClock() - start;
    // The upper bound allows 300 ms beyond the two 200 ms waits and the deadline for the SDO
    // transfers.
    EXPECT_GE(took, 200 + c.deadlineMs + 200);
    EXPECT_LE(took, 200 + c.deadlineMs + 200 + 300);
    EXPECT_LT(report.position, 30);
    motor_.reset();
    emulators_.clear();
  }
}

TEST_F(MotorMoveTest, AVelocityNotAboveZeroUsesTheTouchdownVelocityForTheDeadline) {
  for (const double velocity : {0.0, -5.0}) {
    SCOPED_TRACE(velocity);
    Emulator();
    TMotor& m = Driver();
    ASSERT_EQ(m.SendSDO(motor::kVelocity, velocity), 0);
    const std::int64_t start = platform::MsClock();
    MoveReport report;
    EXPECT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 30, &report), 0);
    // 10 mm at 7.5 mm/s: 1333 ms expected, the deadline 1.5 x that + 3000 ms after the 200 ms wait.
    EXPECT_EQ(report.outcome, MoveOutcome::kTimedOut);
    const std::int64_t took = platform::MsClock() - start;
    // 1.5 × 1333 + 3000 rounds to the 5000 ms deadline checked here.
    EXPECT_GE(took, 200 + 5000 + 200);
    EXPECT_LE(took, 200 + 5000 + 200 + 300);
    motor_.reset();
    emulators_.clear();
  }
}

TEST_F(MotorMoveTest, MotionAbortEndsAMoveAtOnce) {
  TMotor& m = Ready();
  ASSERT_EQ(m.SendSDO(motor::kVelocity, 10.0), 0);
  // A clock timer sets the global abort flag 1000 ms into the move. The timer is cancelled and the
  // flag cleared at the end, so later tests are not aborted.
  const platform::TimerId timer = platform_.clock().AddTimer(1000, 0, [] { MotionAbort() = true; });
  MoveReport report;
  EXPECT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 60, &report), 1);
  EXPECT_EQ(report.outcome, MoveOutcome::kAborted);
  EXPECT_GT(report.position, 5);
  EXPECT_LT(report.position, 30);
  platform_.clock().CancelTimer(timer);
  MotionAbort() = false;
}

// A motor that starts off gets return value 1 and kMotorOff, and the emulator stays at 0 mm.
TEST_F(MotorMoveTest, AMotorThatIsOffDoesNotMove) {
  Emulator({.topStopMm = 80, .initialPositionMm = 0, .scaleOffsetMm = 0, .startOn = false});
  TMotor& m = Driver();
  MoveReport report;
  EXPECT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 30, &report), 1);
  EXPECT_EQ(report.outcome, MoveOutcome::kMotorOff);
  EXPECT_EQ(emulator_->PhysicalPositionMm(), 0);
}

TEST_F(MotorMoveTest, AMoveOnAWorkerThreadWhileTheTestDrivesTheClock) {
  TMotor& m = Ready();
  std::atomic<bool> done{false};
  MoveReport report;
  int result = -1;
  std::thread worker([&] {
    result = m.MoveToPosition(TMotor::kStallThreshold, 0, 40, &report);
    done = true;
  });
  // The clock moves only while the worker waits on it; past a minute of clock the move is aborted
  // so the worker always ends.
  const auto running = [&] { return done.load() ? 0 : 1; };
  // If the worker has not finished after 60 s of clock, the abort flag is set and the clock driven
  // again so join cannot hang. The test still fails, because ended stays false.
  const bool ended = DriveWorkers(running, 60'000);
  if (!ended) {
    MotionAbort() = true;
    DriveWorkers(running, 60'000);
  }
  worker.join();
  EXPECT_TRUE(ended);
  MotionAbort() = false;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(report.outcome, MoveOutcome::kReached);
  EXPECT_NEAR(emulator_->ScalePositionMm(), 40, 0.1);
}

// With the current limit at 0, the sample drops from 20 to 10 mm in 2000 ms, about 5 mm/s, and is
// resting at the floor 3000 ms later.
TEST_F(MotorMoveTest, ALimpMotorSinksToTheFloor) {
  TMotor& m = Ready();
  ASSERT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 20), 0);
  ASSERT_EQ(m.SendSDO(motor::kCurrentLimit, 0.0), 0);
  Advance(2000);
  double position = -1;
  ASSERT_EQ(m.ReadSDO(motor::kActualPosition, position), 0);
  EXPECT_NEAR(position, 10, 0.1);
  Advance(3000);
  ASSERT_EQ(m.ReadSDO(motor::kActualPosition, position), 0);
  EXPECT_NEAR(position, 0, 1e-4);
}

// Shutdown clears an abort flag that was already set, calls the stop callback once, lowers the
// sample to the floor, zeroes the amplitude and leaves the module in state 0.
TEST_F(MotorMoveTest, ShutDownLowersTheSampleAndSwitchesTheMotorOff) {
  int acStops = 0;
  MotorSettings settings;
  settings.stopAcMeasurement = [&acStops] { ++acStops; };
  TMotor& m = Ready({.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 0, .startOn = true}, settings);
  m.SetOscillation(1, 40);
  ASSERT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 30), 0);
  MotionAbort() = true;
  EXPECT_EQ(m.ShutDownMotor(), 0);
  EXPECT_FALSE(MotionAbort().load());
  EXPECT_EQ(acStops, 1);
  EXPECT_EQ(emulator_->MotorState(), 0);
  EXPECT_NEAR(emulator_->AmplitudeMm(), 0, 1e-3);
  EXPECT_NEAR(emulator_->PhysicalPositionMm(), 0, 1e-3);
}

}  // namespace
}  // namespace sorbex::bus::test

namespace sorbex::bus::test {
namespace {

// The factory's node 11 becomes the motor's nodeId, along with the motor's simulation and trace
// types and the name "Motor".
TEST_F(MotorMoveTest, TheFactoryMakesTheMotorForTheLink) {
  MotorSettings settings;
  settings.node = 11;
  ModuleFactories factories;
  factories.motor = MotorFactory(settings);
  TCAN can(link_, factories);
  can.Create();
  auto* motor = dynamic_cast<TMotor*>(can.Motor.get());
  ASSERT_NE(motor, nullptr);
  EXPECT_EQ(motor->nodeId, 11);
  EXPECT_EQ(motor->simtype, services::kSimMotor);
  EXPECT_EQ(motor->tracetype, services::kTraceMotor);
  EXPECT_EQ(motor->ModuleName, "Motor");
  // Without a node of its own the motor takes the link's.
  TCAN plain(link_, ModuleFactories{.sorbex = {}, .motor = MotorFactory({}), .oven = {}});
  plain.Create();
  EXPECT_EQ(plain.Motor->nodeId, link_->Nodes().motor);
}

}  // namespace
}  // namespace sorbex::bus::test

namespace sorbex::bus::test {
namespace {

// One zero read does not make the motor offline, but two in a row do. A failed read counts as the
// first of the pair, so a failed read followed by a zero read also goes offline. Each call to
// MotorOffline is itself one read.
TEST_F(MotorMoveTest, TwoDeadReadsInARowMakeTheMotorOfflineAndAResetRestartsIt) {
  TMotor& m = Ready({.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 5, .startOn = true});
  auto& e = *emulator_;
  struct Step {
    const char* name;
    std::function<void()> fault;
    bool offline;
  };
  const Step steps[] = {
      {"alive", [] {}, false},
      {"first zero", [&e] { e.SetOffline(true); }, false},
      {"second zero", [] {}, true},
      {"alive again", [&e] { e.SetOffline(false); }, false},
      {"first failed read", [&e] { e.InjectAbort(0x6005, 0, cancomm::abort::kHardware); }, false},
      {"zero after a failed read", [&e] { e.ClearInjectedFaults(); e.SetOffline(true); }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.fault();
    EXPECT_EQ(m.MotorOffline(), s.offline);
  }
  e.SetOffline(false);
  ASSERT_NEAR(e.ScaleOffsetMm(), 0, 1e-4);
  // Ready had zeroed the 5 mm scale offset. After a reset and 100 ms the module is off, at the
  // floor, and has its own 5 mm offset again.
  EXPECT_EQ(m.ResetModule(), 0);
  Advance(100);
  EXPECT_EQ(e.MotorState(), 0);
  EXPECT_NEAR(e.PhysicalPositionMm(), 0, 1e-3);
  EXPECT_EQ(e.ScaleOffsetMm(), 5);  // the module restarted with its own scale
}

}  // namespace
}  // namespace sorbex::bus::test

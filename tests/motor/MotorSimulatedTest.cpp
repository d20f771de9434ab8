/*
 * Checks the simulated motor driver against the process-wide simulation table: each test gets the
 * driver from a fixture built with the simulated link and motor flags, calls Initialize(10) first,
 * then drives the driver and reads the table back through Sim. Several tests compare
 * platform::MsClock before and after, so a simulated operation must finish without advancing the
 * clock. The table holds state, position, amplitude and result entries that the driver writes and
 * the tests seed.
 */
#include <cmath>
#include <numbers>

#include "tests/motor/MotorFixture.h"

namespace sorbex::bus::test {
namespace {

// The built-in simulated motor: no bus traffic, the process-wide simulation table.
class MotorSimulatedTest : public MotorFixture {
 protected:
  // Passing both kSimCanLink and kSimMotor in the mask selects the simulated driver path for the
  // whole fixture.
  MotorSimulatedTest() : MotorFixture(services::kSimCanLink | services::kSimMotor) {}
  // Reads the same table the driver writes, so each check sees the driver's effect directly.
  static double Sim(int param) { return SimulationTable::Process().Get(param); }
};

TEST_F(MotorSimulatedTest, StartsSwitchedOnAtTheLoadPositionWithoutAmplitude) {
  // Seeding 77 into each entry first means the later expectations prove Initialize overwrote them
  // rather than finding zeros.
  for (const int p : {motor::kState, motor::kAmplitude, motor::kAlive, motor::kTravelStatus, motor::kTarget}) {
    SimulationTable::Process().Set(p, 77);
  }
  TMotor& m = Driver();
  EXPECT_EQ(m.Initialize(10), 0);
  EXPECT_EQ(m.HardwareVersion, "Simulating");
  EXPECT_EQ(m.SoftwareVersion, "Simulating");
  // After Initialize the state reads 1, travel status and amplitude read 0, and the alive entry is
  // nonzero.
  EXPECT_EQ(Sim(motor::kState), 1);
  EXPECT_EQ(Sim(motor::kTravelStatus), 0);
  EXPECT_EQ(Sim(motor::kAmplitude), 0);
  EXPECT_NE(Sim(motor::kAlive), 0);
  // Register, target and actual position all start at 15.
  for (const int p : {motor::kPositionRegister, motor::kTarget, motor::kActualPosition}) EXPECT_EQ(Sim(p), 15);
  EXPECT_EQ(m.Calibration.MeasureFrequency, 40);
  EXPECT_GT(m.Calibration.MeasureCurrentLimit, 0);
}

TEST_F(MotorSimulatedTest, MovesArriveAtOnceAndThePositionRegisterStaysInTravel) {
  struct Case {
    double target;
    double registerReads;
  };
  // The actual position always follows the target, but the register reads within 0 to 65: a target
  // of 80 reads 65 and -5 reads 0.
  const Case cases[] = {{30, 30}, {80, 65}, {-5, 0}};
  TMotor& m = Driver();
  ASSERT_EQ(m.Initialize(10), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::int64_t start = platform::MsClock();
    MoveReport report;
    EXPECT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, c.target, &report), 0);
    EXPECT_EQ(report.outcome, MoveOutcome::kReached);
    // Exact equality of the clock shows the move returned without any timed wait.
    EXPECT_EQ(platform::MsClock(), start);  // no waits
    EXPECT_EQ(Sim(motor::kActualPosition), c.target);
    EXPECT_EQ(Sim(motor::kPositionRegister), c.registerReads);
  }
  // Off, nothing moves.
  ASSERT_EQ(m.SendSDO(motor::kState, 0), 0);
  MoveReport report;
  // With the state set to 0 the move is refused with 1 and reported as kMotorOff.
  EXPECT_EQ(m.MoveToPosition(TMotor::kStallThreshold, 0, 10, &report), 1);
  EXPECT_EQ(report.outcome, MoveOutcome::kMotorOff);
}

TEST_F(MotorSimulatedTest, ARealTargetWrittenThroughTheBaseClassArrivesAtOnce) {
  TMotor& m = Driver();
  ASSERT_EQ(m.Initialize(10), 0);
  // Going through the TModule reference checks that a plain SDO write of the target still moves
  // the simulated motor.
  TModule& module = m;
  // A fractional target, 42.5, lands unrounded in both the actual position and the register, with
  // travel status 0.
  EXPECT_EQ(module.SendSDO(motor::kTarget, 42.5), 0);
  EXPECT_EQ(Sim(motor::kActualPosition), 42.5);
  EXPECT_EQ(Sim(motor::kPositionRegister), 42.5);
  EXPECT_EQ(Sim(motor::kTravelStatus), 0);
}

TEST_F(MotorSimulatedTest, MotionResults) {
  TMotor& m = Driver();
  ASSERT_EQ(m.Initialize(10), 0);
  struct Case {
    double amplitude;
    double cycles;
    // The count is 16 bits wide, so 70000 simulated cycles come back as 65535.
    std::uint16_t count;
  };
  // Zero amplitude or no cycles give zeros, never a division by zero.
  const Case cases[] = {{0, 50, 50}, {2, 0, 0}, {2, 2000, 2000}, {0.5, 70000, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amplitude);
    SimulationTable::Process().Set(motor::kAmplitude, c.amplitude);
    SimulationTable::Process().Set(motor::kSimCycles, c.cycles);
    TMotorResults r;
    ASSERT_EQ(m.ReadMotorResults(motor::kResults, r), 0);
    EXPECT_EQ(r.Cycles, c.count);
    EXPECT_EQ(r.ErrorCode, 0);
    EXPECT_EQ(r.Signature, 0);
    // Expected amplitudes are split by a fixed 15° angle.
    const double s = std::sin(15 * std::numbers::pi / 180), co = std::cos(15 * std::numbers::pi / 180);
    if (c.amplitude == 0 || c.cycles == 0) {
      EXPECT_EQ(r.Ampl_i, 0);
      EXPECT_EQ(r.Ampl_q, 0);
      EXPECT_EQ(r.Ampl_i2, 0);
      EXPECT_EQ(r.Ampl_q2, 0);
      continue;
    }
    // i = (a + 0.01 r) sin 15°, q = -(a + 0.01 r) cos 15° with r uniform in [0, 1).
    EXPECT_NEAR(r.Ampl_i, (c.amplitude + 0.005) * s, 0.001 * s);
    EXPECT_NEAR(r.Ampl_q, -(c.amplitude + 0.005) * co, 0.001 * co);
    // The squared fields must match the squares of i and q to within 1e-4.
    EXPECT_NEAR(r.Ampl_i2, r.Ampl_i * r.Ampl_i, 1e-4);
    EXPECT_NEAR(r.Ampl_q2, r.Ampl_q * r.Ampl_q, 1e-4);
  }
}

TEST_F(MotorSimulatedTest, OperationsSkipTheirWaits) {
  TMotor& m = Driver();
  ASSERT_EQ(m.Initialize(10), 0);
  const std::int64_t start = platform::MsClock();
  // The calls run in order: set the oscillation, wait for its amplitude, shut down, then finalize;
  // the unchanged clock shows none of them waited.
  EXPECT_EQ(m.SetOscillation(1.5, 30), 0);
  EXPECT_EQ(m.WaitForAmplitude(30), 0);
  EXPECT_EQ(m.ShutDownMotor(), 0);
  EXPECT_EQ(m.Finalize(false), 0);
  EXPECT_EQ(platform::MsClock(), start);
  // Amplitude and frequency stay at what SetOscillation wrote even after shut-down.
  EXPECT_EQ(Sim(motor::kAmplitude), 1.5);
  EXPECT_EQ(Sim(motor::kFrequency), 30);
  // Shut-down and finalize leave the state at 2, not 0.
  EXPECT_EQ(Sim(motor::kState), 2);
}

}  // namespace
}  // namespace sorbex::bus::test

/*
 * Exercises the motor module emulator through the bus fixture. Each test adds a MotorEmulator and
 * opens the link, then steps the manual clock with Advance. It talks to the module by raw SDO
 * reads and writes of REAL32 values in metres and amperes and checks the emulator's own accessors
 * against them. The fixture helpers convert millimetres to and from the module's metres and pack
 * floats into four-byte payloads. Looped tests clear emulators_ at the end of each pass, so the
 * next Motor() call builds a fresh module on the same node over the link that is already open.
 */
#include <bit>
#include <cmath>
#include <functional>
#include <numbers>

#include "cancomm/CanFrame.h"
#include "cancomm/SdoAbort.h"
#include "sim/modules/MotorEmulator.h"
#include "tests/support/BusFixture.h"

namespace sorbex::bus::test {
namespace {

using sim::modules::MotorEmulator;
using sim::modules::MotorGeometry;
using sim::modules::MotorModel;
using sim::modules::MotorThermalModel;

// Every SDO in these tests is addressed to this node, the one the emulator answers on.
constexpr int kNode = MotorEmulator::kNode;

// The emulator alone, spoken to with raw SDO transfers in the module's own units (metres, A).
class MotorEmulatorTest : public BusFixture {
 protected:
  // Adds an emulator with the given geometry and connects only if the link has no handle yet. A
  // second call within a looped test reuses the open link. The 10 ms advance lets the new module
  // come up before the first transfer.
  MotorEmulator& Motor(MotorGeometry geometry = {.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 0,
                                                  .startOn = true}) {
    auto& m = AddEmulator<MotorEmulator>(geometry);
    if (link_->Handle() == 0) Connect();
    Advance(10);
    return m;
  }
  std::uint32_t WriteReal(std::uint16_t index, std::uint8_t sub, double v) {
    std::array<std::uint8_t, 4> b{};
    // The double is narrowed to float and its bit pattern written with PutU32, giving the
    // four-byte REAL32 payload the module expects.
    cancomm::PutU32(b.data(), std::bit_cast<std::uint32_t>(static_cast<float>(v)));
    // The SDO result is returned as unsigned so callers compare against 0u; any nonzero value is a
    // refused write.
    return static_cast<std::uint32_t>(link_->WriteSDO(kNode, index, b, sub));
  }
  int WriteU8(std::uint16_t index, std::uint8_t sub, std::uint8_t v) {
    const std::array<std::uint8_t, 1> b{v};
    return link_->WriteSDO(kNode, index, b, sub);
  }
  Bytes Read(std::uint16_t index, std::uint8_t sub) {
    Bytes data;
    // A failed read is reported with the index in hex and the subindex, but the test carries on
    // with whatever bytes came back.
    EXPECT_EQ(link_->ReadSDO(kNode, index, data, sub), 0) << std::hex << index << " " << int(sub);
    return data;
  }
  double ReadReal(std::uint16_t index, std::uint8_t sub) {
    const Bytes b = Read(index, sub);
    // Anything but a four-byte reply yields NaN, so every EXPECT_NEAR on it fails instead of
    // reading a wrong width.
    return b.size() == 4 ? static_cast<double>(std::bit_cast<float>(cancomm::GetU32(b.data()))) : NAN;
  }
  // Velocity mm/s, target scale mm.
  void MoveTo(double targetMm, double velocity = 10) {
    // Sub 2 takes the velocity and sub 3 the target, both in metres: 10 mm/s is sent as 0.01 and
    // 30 mm as 0.03. The velocity is written first, so it is in place when the target is set.
    ASSERT_EQ(WriteReal(0x6001, 2, velocity / 1000), 0u);
    ASSERT_EQ(WriteReal(0x6001, 3, targetMm / 1000), 0u);
  }
};

TEST_F(MotorEmulatorTest, MovesAtTheSetVelocityAndArrives) {
  auto& m = Motor();
  MoveTo(30, 10);
  // Starting at 20 mm and moving at 10 mm/s, the module is at 25 mm after 0.5 s and is still
  // moving, so sub 5 reads 1.
  Advance(500);
  EXPECT_NEAR(m.PhysicalPositionMm(), 25, 0.1);
  EXPECT_EQ(Read(0x6001, 5), Bytes{1});
  // The remaining 5 mm take 0.5 s, so by 1.5 s it has arrived; sub 4 then reads 0.030 m and sub 5
  // drops to 0.
  Advance(1000);
  EXPECT_NEAR(ReadReal(0x6001, 4) * 1000, 30, 1e-3);
  EXPECT_EQ(Read(0x6001, 5), Bytes{0});
  // Holding against gravity: a small positive current.
  EXPECT_NEAR(m.CurrentA(), 0.06, 1e-3);
}

TEST_F(MotorEmulatorTest, BlockedMovesSaturateTheCurrentAtTheLimit) {
  struct Case {
    const char* name;
    double target;
    double stopAt;
    double currentSign;
  };
  // Each case drives at 50 mm/s past a hard end. The floor is 20 mm away, reached in 0.4 s; the 80
  // mm top stop is 60 mm away, reached in 1.2 s. Both are well inside the 3 s advance.
  const Case cases[] = {{"floor", -20, 0, -1}, {"top stop", 120, 80, +1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& m = Motor();
    // Caps the current at 0.5 A, so a blocked move reads ±0.5 A on 0x6013 sub 4, with the sign of
    // the push.
    ASSERT_EQ(WriteReal(0x600B, 2, 0.5), 0u);
    MoveTo(c.target, 50);
    Advance(3000);
    EXPECT_NEAR(m.PhysicalPositionMm(), c.stopAt, 1e-9);
    EXPECT_NEAR(ReadReal(0x6013, 4), c.currentSign * 0.5, 1e-3);
    EXPECT_NE(Read(0x6001, 5), Bytes{0});  // still short of its target
    // Re-targeting where it stands relieves the servo.
    MoveTo(c.stopAt, 50);
    Advance(300);
    EXPECT_NEAR(m.CurrentA(), 0.06, 1e-3);
    // Destroys this case's emulator so the next pass starts from a new one at 20 mm.
    emulators_.clear();
  }
}

TEST_F(MotorEmulatorTest, AWeakOrOffMotorSinksToTheFloor) {
  struct Case {
    const char* name;
    double limit;
    int state;
  };
  // Three ways to lose the hold. A limit of 0 A, a limit of 0.04 A (under the 0.06 A needed to
  // hold), or motor state 0. Each is expected to sink the same way.
  const Case cases[] = {{"limit 0", 0, 1}, {"limit below gravity", 0.04, 1}, {"off", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scale offset of 3 mm is what the final scale reading checks: physical 0 mm plus 3 mm
    // reads 0.003 m.
    auto& m = Motor({.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 3, .startOn = true});
    ASSERT_EQ(WriteReal(0x600B, 2, c.limit), 0u);
    ASSERT_EQ(WriteU8(0x6000, 1, static_cast<std::uint8_t>(c.state)), 0);
    Advance(1000);
    // 20 mm down to 15 mm in 1 s is a sink of about 5 mm/s. After a further 4 s it sits exactly on
    // the floor.
    EXPECT_NEAR(m.PhysicalPositionMm(), 15, 0.05);  // a few mm/s
    Advance(4000);
    EXPECT_EQ(m.PhysicalPositionMm(), 0);
    EXPECT_NEAR(ReadReal(0x6001, 4) * 1000, 3, 1e-4);
    emulators_.clear();
  }
}

TEST_F(MotorEmulatorTest, WritingThePositionRegisterRedefinesTheScale) {
  auto& m = Motor();
  // Writing 0 to the position register while the module stands at 20 mm sets the offset to -20 mm,
  // so the scale reads physical plus offset. MoveTo(5) on the scale then lands at physical 25 mm.
  ASSERT_EQ(WriteReal(0x6000, 2, 0), 0u);
  EXPECT_NEAR(m.ScaleOffsetMm(), -20, 1e-4);
  EXPECT_NEAR(ReadReal(0x6000, 2), 0, 1e-7);
  MoveTo(5);
  Advance(1000);
  EXPECT_NEAR(m.PhysicalPositionMm(), 25, 1e-3);
  EXPECT_NEAR(ReadReal(0x6001, 4) * 1000, 5, 1e-3);
}

TEST_F(MotorEmulatorTest, FrequencyIsTakenOnlyWhileTheModuleWaitsForIt) {
  Motor();
  // Before motor state 255 is written, the frequency write is refused and the default 40 stays.
  // After it, 25 is accepted. State 7 is then refused.
  EXPECT_NE(WriteReal(0x6002, 1, 25), 0u);
  EXPECT_NEAR(ReadReal(0x6002, 1), 40, 1e-6);
  ASSERT_EQ(WriteU8(0x6000, 1, 255), 0);
  EXPECT_EQ(WriteReal(0x6002, 1, 25), 0u);
  EXPECT_NEAR(ReadReal(0x6002, 1), 25, 1e-6);
  EXPECT_NE(WriteU8(0x6000, 1, 7), 0);
}

TEST_F(MotorEmulatorTest, AmplitudeFollowsWithALagAndTheResultsReportItsPhasor) {
  auto& m = Motor();
  // Sets a 2 mm amplitude, then state 2 starts the oscillation.
  ASSERT_EQ(WriteReal(0x6002, 2, 2e-3), 0u);
  ASSERT_EQ(WriteU8(0x6000, 1, 2), 0);
  Advance(400);  // about one time constant
  // After 400 ms the amplitude is expected at 2 × (1 − e⁻¹) ≈ 1.264 mm, the first-order rise after
  // one time constant.
  EXPECT_NEAR(ReadReal(0x6002, 2) * 1000, 2 * (1 - std::exp(-1.0)), 0.05);
  Advance(4000);
  EXPECT_NEAR(ReadReal(0x6002, 2) * 1000, 2, 1e-3);
  EXPECT_EQ(m.Motion().state, 2);
  // This read only starts a new window, so the record read after the next second covers the
  // settled oscillation alone.
  Read(0x6003, 3);  // starts a fresh window
  Advance(1000);
  const Bytes record = Read(0x6003, 3);
  // The record is 20 bytes: four REAL32 values at offsets 0, 4, 8 and 12, a 16-bit value at 16 and
  // single bytes at 18 and 19.
  ASSERT_EQ(record.size(), 20u);
  auto f = [&](std::size_t at) { return static_cast<double>(std::bit_cast<float>(cancomm::GetU32(record.data() + at))); };
  // At a −75° phase, offsets 0 and 4 hold A·cos and A·sin for A = 2 mm. Offsets 8 and 12 hold A²
  // (4e-6 m²) times cos² and sin². The 16-bit field sits near the default 40.
  const double phase = -75 * std::numbers::pi / 180;
  EXPECT_NEAR(f(0), 2e-3 * std::cos(phase), 1e-7);
  EXPECT_NEAR(f(4), 2e-3 * std::sin(phase), 1e-7);
  EXPECT_NEAR(f(8), 4e-6 * std::cos(phase) * std::cos(phase), 1e-9);
  EXPECT_NEAR(f(12), 4e-6 * std::sin(phase) * std::sin(phase), 1e-9);
  EXPECT_NEAR(cancomm::GetU16(record.data() + 16), 40, 1);
  EXPECT_EQ(record[18], 0);
  EXPECT_EQ(record[19], MotorEmulator::kSignature);
  // The low-passed current leaves the ripple to the peak-to-peak value.
  EXPECT_NEAR(ReadReal(0x6013, 4), 0.06, 1e-3);
  EXPECT_GT(ReadReal(0x6013, 3), 0);
}

TEST_F(MotorEmulatorTest, OscillationKeepsItsLowestPointOffTheFloor) {
  // Starting 1 mm above the floor with a 2 mm amplitude, the module is expected to settle where
  // its position reads 2 mm, equal to the amplitude.
  auto& m = Motor({.topStopMm = 80, .initialPositionMm = 1, .scaleOffsetMm = 0, .startOn = true});
  ASSERT_EQ(WriteReal(0x6002, 2, 2e-3), 0u);
  ASSERT_EQ(WriteU8(0x6000, 1, 2), 0);
  Advance(5000);
  EXPECT_NEAR(m.PhysicalPositionMm(), 2, 1e-3);
}

TEST_F(MotorEmulatorTest, InjectedFaults) {
  auto& m = Motor();
  // Results that fail twice, then answer.
  m.FailResultsReads(2);
  Bytes data;
  EXPECT_NE(link_->ReadSDO(kNode, 0x6003, data, 3), 0);
  EXPECT_NE(link_->ReadSDO(kNode, 0x6003, data, 3), 0);
  EXPECT_EQ(Read(0x6003, 3).size(), 20u);
  // Offline reads 0 in the alive object.
  EXPECT_NE(Read(0x6005, 0), (Bytes{0, 0}));
  m.SetOffline(true);
  EXPECT_EQ(Read(0x6005, 0), (Bytes{0, 0}));
  m.SetOffline(false);
  // An obstacle stops a move up as a top stop would.
  ASSERT_EQ(WriteReal(0x600B, 2, 0.5), 0u);
  // With an obstacle at 30 mm, a move up from 20 mm towards 50 mm stops at 30 mm and pushes at the
  // full 0.5 A limit, like the top-stop case.
  m.SetObstacle(30);
  MoveTo(50, 20);
  Advance(3000);
  EXPECT_NEAR(m.PhysicalPositionMm(), 30, 1e-9);
  EXPECT_NEAR(m.CurrentA(), 0.5, 1e-3);
  // A following error de-energises the motor and queues its emergency.
  m.RaiseFollowingError();
  EXPECT_EQ(m.MotorState(), 0);
  EXPECT_EQ(m.PendingEmergencies(), 1u);
}

// The temperatures as the option reads them (heat sink 0x5D01 sub 12, board sub 4, REAL32 degrees
// Celsius) relax towards the load's steady state with their own time constants: each case starts
// where the one before left them.
TEST_F(MotorEmulatorTest, TemperaturesFollowTheLoadFirstOrder) {
  MotorModel model;
  model.thermal = MotorThermalModel{};
  // The short time constants (10 s heat sink, 4 s board) let each 10 s step below cover one
  // heat-sink and 2.5 board time constants.
  model.thermal->heatsinkTimeConstantS = 10;
  model.thermal->boardTimeConstantS = 4;
  const MotorThermalModel& t = *model.thermal;
  auto& m = AddEmulator<MotorEmulator>(
      MotorGeometry{.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 0, .startOn = true}, model);
  Connect();
  Advance(10);
  EXPECT_NEAR(ReadReal(0x5D01, 12), t.ambientC + t.heatsinkIdleRiseC, 0.01);
  EXPECT_NEAR(ReadReal(0x5D01, 4), t.ambientC + t.boardIdleRiseC, 0.01);

  // Holding against gravity contributes the square of the gravity current to the load term.
  const double holding = model.gravityCurrent * model.gravityCurrent;
  const double rippleRms = 2 * model.ripplePerMmAt40Hz / (2 * std::numbers::sqrt2);
  // The peak speed of a 2 mm, 40 Hz sine is 2π·40·2 ≈ 502.7 mm/s, giving an RMS of about 355.4
  // mm/s, or 0.3554 m/s.
  const double speedRms = 2 * std::numbers::pi * 40 * 2 / std::numbers::sqrt2 / 1000;  // 2 mm at 40 Hz, m/s
  struct Case {
    const char* name;
    std::function<void()> load;
    bool powered;
    double amps2;
    double speed2;
  };
  const Case cases[] = {
      {"holding", [] {}, true, holding, 0},
      {"oscillating",
       [&] {
         ASSERT_EQ(WriteU8(0x6000, 1, 2), 0);
         ASSERT_EQ(WriteReal(0x6002, 2, 0.002), 0u);
         Advance(3000);  // the amplitude settles
       },
       true, holding + rippleRms * rippleRms, speedRms * speedRms},
      {"blocked at 1 A",
       [&] {
         ASSERT_EQ(WriteU8(0x6000, 1, 1), 0);
         ASSERT_EQ(WriteReal(0x600B, 2, 1), 0u);
         // With state 1 and a 1 A limit, driving towards −20 mm at 50 mm/s puts the module on the
         // floor within 0.4 s. It then pushes at 1 A, so the squared current is 1.
         MoveTo(-20, 50);
         Advance(1000);  // down on the floor
       },
       true, 1, 0},
      {"off the bus", [&] { m.PowerOff(); }, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one module: each load runs after the last case's 10 s step, and its start
    // temperatures are read right after.
    c.load();
    const double sink0 = m.HeatsinkTemperatureC(), board0 = m.BoardTemperatureC();
    Advance(10000);
    // Only a powered module keeps the idle rises. Off the bus, the temperatures relax towards
    // ambient plus the load terms, which are zero in that case.
    const double idle = c.powered ? 1 : 0;
    const double sink = t.ambientC + idle * t.heatsinkIdleRiseC + t.heatsinkRisePerA2 * c.amps2 +
                        t.heatsinkRisePerSpeed2 * c.speed2;
    const double board =
        t.ambientC + idle * t.boardIdleRiseC + t.boardRisePerA2 * c.amps2 + t.boardRisePerSpeed2 * c.speed2;
    // First-order relaxation over 10 s: steady value plus the starting gap times exp(−10/τ), i.e.
    // e⁻¹ for the heat sink and e⁻2.5 for the board.
    EXPECT_NEAR(m.HeatsinkTemperatureC(), sink + (sink0 - sink) * std::exp(-10.0 / t.heatsinkTimeConstantS), 0.05);
    EXPECT_NEAR(m.BoardTemperatureC(), board + (board0 - board) * std::exp(-10.0 / t.boardTimeConstantS), 0.05);
    // An unpowered module is not read over SDO; only the emulator's own values are checked.
    if (c.powered) {
      EXPECT_NEAR(ReadReal(0x5D01, 12), m.HeatsinkTemperatureC(), 0.01);
      EXPECT_NEAR(ReadReal(0x5D01, 4), m.BoardTemperatureC(), 0.01);
    }
  }
  EXPECT_EQ(m.MotorState(), 0);  // off the bus, the armature is let go
}

// Pinned readings (a sensor fault) stay put whatever the load, and a reset keeps the module as warm
// as it was.
TEST_F(MotorEmulatorTest, PinnedTemperaturesStayAndAResetKeepsTheWarmth) {
  MotorModel model;
  model.thermal = MotorThermalModel{};
  model.thermal->heatsinkTimeConstantS = 10;
  model.thermal->boardTimeConstantS = 4;
  auto& m = AddEmulator<MotorEmulator>(
      MotorGeometry{.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 0, .startOn = true}, model);
  Connect();
  ASSERT_EQ(WriteReal(0x600B, 2, 1), 0u);
  MoveTo(-20, 50);
  // 20 s of pushing into the floor at 1 A warms the heat sink past 45 °C.
  Advance(20000);
  const double warm = m.HeatsinkTemperatureC();
  EXPECT_GT(warm, 45);
  std::array<std::uint8_t, 4> reset{};
  // Writing the reset value to 0x5FFF sub 1 resets the module; 1 ms later the heat sink is still
  // within 0.01 °C of its warm value.
  cancomm::PutU32(reset.data(), sim::modules::CanSlave::kResetValue);
  ASSERT_EQ(link_->WriteSDO(kNode, 0x5FFF, reset, 1), 0);
  Advance(1);
  EXPECT_NEAR(m.HeatsinkTemperatureC(), warm, 0.01);

  // From the reads below, the first argument pins the board (sub 4) and the second the heat sink
  // (sub 12). Exact equality holds because 50 and 60 are exact in float and the pinned values do
  // not drift.
  m.SetTemperatures(50, 60);
  Advance(20000);
  EXPECT_EQ(ReadReal(0x5D01, 4), 50);
  EXPECT_EQ(ReadReal(0x5D01, 12), 60);
}

}  // namespace
}  // namespace sorbex::bus::test

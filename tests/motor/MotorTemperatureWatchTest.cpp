/*
 * Checks MotorTemperatureWatch, built from a heatsink limit, a board limit and a delay in ms;
 * Check(now, sink, board) returns a result whose bit 1 stands for the heatsink and bit 2 for the
 * board, with one message per set bit in that order. The heating case feeds it from an emulated
 * motor through UpdateMotorTemperatures, advancing the fixture clock a second per poll.
 */
#include "bus/MotorTemperatureWatch.h"

#include <gtest/gtest.h>

#include "sim/modules/MotorEmulator.h"
#include "tests/motor/MotorFixture.h"

namespace sorbex::bus::test {
namespace {

const std::string kSink = "Motor module heatsink temperature exceeds maximum 60\u00B0C, measurement stopped";
const std::string kBoard = "Motor module board temperature exceeds maximum 50\u00B0C, measurement stopped";

TEST(MotorTemperatureWatchTest, ALimitCountsAfterStayingAboveForLongerThanTheDelay) {
  struct Step {
    std::int64_t nowMs;
    double sink, board;
    int result;
  };
  // Sink is above from 0, so at 60000 (exactly the delay) nothing yet, at 60001 bit 1; at 70000 it
  // drops and resets; both rise at 80000, so at 140001 the result is 3; at 150000 only the board
  // remains, giving 2.
  const Step steps[] = {
      {0, 61, 40, 0},      {60000, 61, 40, 0},  // above for exactly the delay: not yet
      {60001, 61, 40, 1},  {70000, 59, 40, 0},  // dropping below starts over
      {80000, 61, 51, 0},  {140001, 61, 51, 3}, {150000, 40, 51, 2},
  };
  MotorTemperatureWatch watch(60, 50, 60000);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.nowMs);
    const auto v = watch.Check(s.nowMs, s.sink, s.board);
    EXPECT_EQ(v.result, s.result);
    std::vector<std::string> expected;
    if (s.result & 1) expected.push_back(kSink);
    if (s.result & 2) expected.push_back(kBoard);
    EXPECT_EQ(v.messages, expected);
  }
}

TEST(MotorTemperatureWatchTest, LimitsOfZeroAreOff) {
  // A heatsink limit of 0 and a board limit of -1 switch both checks off, so 500° never trips,
  // even 100 s later.
  MotorTemperatureWatch watch(0, -1, 0);
  EXPECT_EQ(watch.Check(0, 500, 500).result, 0);
  EXPECT_EQ(watch.Check(100000, 500, 500).result, 0);
}

class MotorHeatingTest : public MotorFixture {};

TEST_F(MotorHeatingTest, AHeatingModuleTripsTheWatchThroughTheStatusPoll) {
  sim::modules::MotorModel model;
  model.heatsinkTemperature = 55;
  // 55 plus 6 per minute reaches 60 after 50 s.
  model.heatingPerMinute = 6;  // 60 C after 50 s
  Emulator({.topStopMm = 80, .initialPositionMm = 20, .scaleOffsetMm = 0, .startOn = true}, model);
  TMotor& m = Driver();
  // Board limit 0 leaves only the heatsink watched, with a 10 s delay.
  MotorTemperatureWatch watch(60, 0, 10000);
  int tripped = -1;
  for (int second = 0; second < 120 && tripped < 0; ++second) {
    m.UpdateMotorTemperatures();
    if (watch.Check(platform::MsClock(), m.Status.MotorHeatsinkTemp, m.Status.MotorBoardTemp).result != 0) {
      tripped = second;
    }
    Advance(1000);
  }
  // Above 60 C from about 50 s on, then 10 s of grace.
  EXPECT_GE(tripped, 59);
  EXPECT_LE(tripped, 62);
}

}  // namespace
}  // namespace sorbex::bus::test

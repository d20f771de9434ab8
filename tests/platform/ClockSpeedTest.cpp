/*
 * Checks how clock-speed text becomes a speed. ParseClockSpeed takes only finite numbers from 0.01
 * to 10000 and otherwise gives speed 1 with an error text. ClockSpeedFromEnvironment applies the
 * same rule to the kClockSpeedVariable environment variable. RealClock's constructor throws
 * std::invalid_argument for a speed outside that range.
 */
#include "platform/ClockSpeed.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>

#include "platform/RealClock.h"

namespace sorbex::platform {
namespace {

struct SpeedCase {
  const char* text;
  bool taken;
  double speed;
};

TEST(ClockSpeed, OnlyFiniteSpeedsInTheRangeAreTaken) {
  const SpeedCase cases[] = {{"1", true, 1},       {"0.01", true, 0.01},  {"10000", true, 10000},
                             {"250.5", true, 250.5}, {"0.009", false, 1}, {"10001", false, 1},
                             {"1e300", false, 1},  {"-5", false, 1},      {"0", false, 1},
                             {"abc", false, 1},    {"nan", false, 1},     {"inf", false, 1},
                             {"", false, 1},       {"5x", false, 1}};
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ClockSpeedSetting s = ParseClockSpeed(c.text, "--speed");
    // An empty error means the text was taken; every refused case must also leave the speed at 1.
    EXPECT_EQ(s.error.empty(), c.taken) << s.error;
    EXPECT_DOUBLE_EQ(s.speed, c.speed);
  }
}

TEST(ClockSpeed, TheRefusalNamesTheVariableAndTheRange) {
  ::setenv(kClockSpeedVariable, "1e300", 1);
  const ClockSpeedSetting s = ClockSpeedFromEnvironment();
  ::unsetenv(kClockSpeedVariable);
  // The refusal quotes the variable as name=value and gives both range bounds.
  EXPECT_EQ(s.error, "SORBEX_CLOCK_SPEED=1e300 is not a clock speed from 0.01 to 10000 clock seconds per real second");
  EXPECT_DOUBLE_EQ(s.speed, 1);
  // With the variable unset there is no error, so the default applies silently.
  EXPECT_TRUE(ClockSpeedFromEnvironment().error.empty());
}

TEST(ClockSpeed, TheRealClockRefusesASpeedOutsideTheRange) {
  for (const double speed : {0.0, -5.0, 1e300, 20000.0}) {
    EXPECT_THROW(RealClock{speed}, std::invalid_argument) << speed;
  }
  // The upper bound itself is accepted, so the range is inclusive at kMaxClockSpeed.
  RealClock fastest(kMaxClockSpeed);
  EXPECT_GE(fastest.NowUs(), 0);
}

}  // namespace
}  // namespace sorbex::platform

// The friction scan on the virtual instrument: one travel down and back up, each reading handed on.
#include <algorithm>
#include <vector>

#include "locate/FrictionScan.h"
#include "tests/locate/LocateFixture.h"

namespace sorbex::locate_test {
namespace {

class FrictionScanTest : public LocateFixture {};

struct FrictionReading {
  bool down;
  double current;
  double position;
};

TEST_F(FrictionScanTest, RecordsOneTravelDownAndBackUp) {
  BringWithOffset(config::NotSetValue);
  std::vector<FrictionReading> readings;
  locate::LocateContext ctx = Context();
  // Each reading is recorded with its direction flag, so the downward and upward legs can be told
  // apart.
  ctx.frictionData = [&](bool down, double current, double position) { readings.push_back({down, current, position}); };
  {
    const bus::HardwareToken token = Claim();
    ASSERT_EQ(locate::FrictionScan(ctx, token, {}), locate::kLocateDone);
  }
  const config::TMotorCalibration& cal = motor_->Calibration;
  ASSERT_GT(readings.size(), 10u);
  // The extremes start at the opposite ends of the travel, so the first reading of each leg
  // replaces them.
  double lowest = cal.MaxPosition, highestUp = cal.MinPosition;
  int down = 0, up = 0;
  for (const FrictionReading& r : readings) {
    if (r.down) {
      ++down;
      lowest = std::min(lowest, r.position);
    } else {
      ++up;
      highestUp = std::max(highestUp, r.position);
    }
  }
  EXPECT_GT(down, 5);
  EXPECT_GT(up, 5);
  // The downward leg reaches to about 1 mm above MinPosition, and the upward leg to about 1 mm
  // below MaxPosition, each within 0.5 mm.
  EXPECT_NEAR(lowest, cal.MinPosition + 1, 0.5);
  EXPECT_NEAR(highestUp, cal.MaxPosition - 1, 0.5);
  // Afterwards the vibration is off and the current limit is back at MeasureCurrentLimit.
  EXPECT_EQ(Emulator().AmplitudeMm(), 0);
  EXPECT_NEAR(Emulator().CurrentLimitA(), cal.MeasureCurrentLimit, 1e-6);
}

}  // namespace
}  // namespace sorbex::locate_test

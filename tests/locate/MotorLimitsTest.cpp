// The motor-limit check and homing on the virtual instrument: the ends found by stalls, the scale
// redefined only after a stall on the top stop, short travel reported, obstacles as failures.
#include "locate/CheckMotorLimits.h"
#include "locate/HomeMotor.h"
#include "tests/locate/LocateFixture.h"

namespace sorbex::locate_test {
namespace {

class MotorLimitsTest : public LocateFixture {
 protected:
  config::TMotorCalibration& Calibration() { return motor_->Calibration; }
  // Each call claims the hardware for just the duration of the limit check.
  int CheckLimits(bool redefineTop) {
    const locate::LocateContext ctx = Context();
    const bus::HardwareToken token = Claim();
    return locate::CheckMotorLimits(ctx, redefineTop, token, {});
  }
  // Moves the emulator's top stop onto the motor scale by adding where the floor lies on that
  // scale.
  double TopStopMm() { return Emulator().Geometry().topStopMm + TrueBottomMm(); }
};

TEST_F(MotorLimitsTest, FindsTheFloorAndTheTopAndMakesTheTopMaxPosition) {
  BringWithOffset(config::NotSetValue);
  // MaxPosition is read before the check, because the new scale is expected to put the top stop
  // there.
  const double maxPosition = Calibration().MaxPosition;
  ASSERT_EQ(CheckLimits(true), locate::kLocateDone);
  // The top stop (less the homing vibration's amplitude) is MaxPosition of the new scale.
  EXPECT_NEAR(TopStopMm(), maxPosition, 0.15);
  EXPECT_NEAR(Calibration().MinPosition, TrueBottomMm(), 0.02);
  EXPECT_NEAR(Calibration().MaxTravel, maxPosition - Calibration().MinPosition, 1e-9);
  // After the check the motor waits 2 mm below MaxPosition, with the vibration off and the
  // measuring current limit restored.
  EXPECT_NEAR(Emulator().ScalePositionMm(), maxPosition - 2, 0.1);
  EXPECT_EQ(Emulator().AmplitudeMm(), 0);
  EXPECT_NEAR(Emulator().CurrentLimitA(), Calibration().MeasureCurrentLimit, 1e-6);
}

TEST_F(MotorLimitsTest, WithoutRedefiningTheScaleStaysAsItIs) {
  BringWithOffset(config::NotSetValue);
  const double scale = TrueBottomMm();
  ASSERT_EQ(CheckLimits(false), locate::kLocateDone);
  EXPECT_NEAR(TrueBottomMm(), scale, 1e-6);
  EXPECT_NEAR(Calibration().MinPosition, scale, 0.02);
  // Without a redefinition, the travel learnt is the distance from the floor to the top stop on
  // the unchanged scale.
  EXPECT_NEAR(Calibration().MaxTravel, Emulator().Geometry().topStopMm, 0.15);
}

TEST_F(MotorLimitsTest, ALedgeShortensTheTravelAndLeavesTheScale) {
  struct Case {
    double ledgeMm;
    int result;
  };
  // CoilCC is 19.91 mm and MinTravel 30 mm.
  const Case cases[] = {{25, locate::kTravelLimited}, {15, locate::kTravelRestricted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ledgeMm);
    BringWithOffset(config::NotSetValue);
    // The motor starts 2 mm up, below the ledge, so the upward search meets the ledge before the
    // top stop.
    MoveTo(2);
    Emulator().SetObstacle(c.ledgeMm);
    const double scale = TrueBottomMm();
    const config::TMotorCalibration before = Calibration();
    EXPECT_EQ(CheckLimits(true), c.result);
    EXPECT_NEAR(TrueBottomMm(), scale, 1e-6);
    EXPECT_EQ(Calibration().MinPosition, before.MinPosition);
    EXPECT_EQ(Calibration().MaxTravel, before.MaxTravel);
    // Every shared object is dropped so the next case brings a fresh instrument without the
    // previous ledge.
    session_.reset();
    module_.reset();
    motor_.reset();
    instrument_.reset();
  }
}

TEST_F(MotorLimitsTest, AJammedMotorIsRestrictedAndLearnsNothing) {
  BringWithOffset(config::NotSetValue);
  // Jammed at 30 mm, the motor stalls where it stands, which the check cannot take for either end.
  MoveTo(30);
  Emulator().SetJammed(true);
  const double scale = TrueBottomMm();
  const config::TMotorCalibration before = Calibration();
  EXPECT_EQ(CheckLimits(true), locate::kTravelRestricted);
  EXPECT_NEAR(TrueBottomMm(), scale, 1e-6);
  EXPECT_EQ(Calibration().MinPosition, before.MinPosition);
  EXPECT_EQ(Calibration().MaxTravel, before.MaxTravel);
}

TEST_F(MotorLimitsTest, HomingLearnsTheTravelAndAnObstacleFails) {
  BringWithOffset(TrueOffsetMm());
  {
    const locate::LocateContext ctx = Context();
    const bus::HardwareToken token = Claim();
    double centre = 0;
    ASSERT_EQ(locate::HomeMotor(ctx, centre, token, {}), locate::kLocateDone);
    EXPECT_NEAR(Calibration().MaxTravel, TopStopMm() - Calibration().MinPosition, 0.15);
    // The centre found by homing is MinPosition plus the coil centre less the true sample offset.
    EXPECT_NEAR(centre, Calibration().MinPosition + instrument_->Description().signal.coilCentreMm - TrueOffsetMm(), 1e-9);
    EXPECT_NEAR(Emulator().ScalePositionMm(), Calibration().MaxPosition - 2, 0.1);
  }
  // Jammed well above the bottom: an obstacle; jammed on it: no travel at all.
  const std::pair<double, int> jams[] = {{20, locate::kLocateFailed}, {0.6, locate::kTravelLimited}};
  for (const auto& [at, result] : jams) {
    SCOPED_TRACE(at);
    // The jam is lifted so MoveTo can reach the new height, then set again there.
    Emulator().SetJammed(false);
    MoveTo(at);
    Emulator().SetJammed(true);
    const double travel = Calibration().MaxTravel;
    const locate::LocateContext ctx = Context();
    const bus::HardwareToken token = Claim();
    double centre = -1;
    EXPECT_EQ(locate::HomeMotor(ctx, centre, token, {}), result);
    // A failed homing learns no travel and leaves the caller's centre at its -1 sentinel.
    EXPECT_EQ(Calibration().MaxTravel, travel);
    EXPECT_EQ(centre, -1);
    EXPECT_EQ(Emulator().AmplitudeMm(), 0);
  }
}

}  // namespace
}  // namespace sorbex::locate_test

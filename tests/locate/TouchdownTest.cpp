// Touchdown on the virtual instrument: the bottom and the centre it gives, and the ways it must
// fail without setting either.
#include <thread>

#include "locate/CenterSample.h"
#include "locate/Touchdown.h"
#include "tests/locate/LocateFixture.h"

namespace sorbex::locate_test {
namespace {

// No members of its own; it exists only to name the suite.
class TouchdownTest : public LocateFixture {};

TEST_F(TouchdownTest, FindsTheBottomAndTheCentreAndRestoresTheMotor) {
  BringWithOffset(TrueOffsetMm());
  // Read before the run so the test can check that touchdown puts the same limit back afterwards.
  const double keptLimit = Emulator().CurrentLimitA();
  // Starting at 40 mm leaves travel for the downward approach.
  MoveTo(40);
  const locate::LocateContext ctx = Context();
  double centre = 0;
  {
    const bus::HardwareToken token = Claim();
    ASSERT_EQ(locate::CenterSample(ctx, locate::kMethodTouchdown, centre, token, {}), locate::kLocateDone);
  }
  // The touchdown lands within 0.02 mm of the emulator's real bottom, and the centre derived from
  // it lands within 0.05 mm of the true centre.
  EXPECT_NEAR(session_->Locate().PendingTouchdown(), TrueBottomMm(), 0.02);
  EXPECT_NEAR(centre, TrueCentreMm(), 0.05);
  EXPECT_EQ(session_->SampleCenter(), centre);
  EXPECT_FALSE(session_->Locate().PendingLocateRow().empty());
  // Lifted off the bottom, not vibrating, holding with the current it had.
  EXPECT_NEAR(Emulator().ScalePositionMm(), session_->Locate().PendingTouchdown() + 5, 0.1);
  EXPECT_EQ(Emulator().AmplitudeMm(), 0);
  EXPECT_NEAR(Emulator().CurrentLimitA(), keptLimit, 1e-6);
}

TEST_F(TouchdownTest, FindsTheBottomWithoutAnOffsetWhenOnlyTheBottomIsAsked) {
  // With the offset unset, the bottom alone can still be found (the true argument of Touchdown),
  // but CenterSample refuses to touch down.
  BringWithOffset(config::NotSetValue);
  const locate::LocateContext ctx = Context();
  double bottom = 0;
  const bus::HardwareToken token = Claim();
  ASSERT_EQ(locate::Touchdown(ctx, bottom, true, token, {}), locate::kLocateDone);
  EXPECT_NEAR(bottom, TrueBottomMm(), 0.02);
}

TEST_F(TouchdownTest, WithoutAnOffsetNothingMoves) {
  BringWithOffset(config::NotSetValue);
  const double before = Emulator().ScalePositionMm();
  const locate::LocateContext ctx = Context();
  double centre = 0;
  const bus::HardwareToken token = Claim();
  EXPECT_EQ(locate::CenterSample(ctx, locate::kMethodTouchdown, centre, token, {}), locate::kTouchdownsDisabled);
  // Any motion started by mistake would show as a changed scale position after a second of clock.
  Advance(1000);
  EXPECT_NEAR(Emulator().ScalePositionMm(), before, 1e-6);
  EXPECT_EQ(session_->SampleCenter(), config::NotSetValue);
  EXPECT_EQ(session_->Locate().PendingTouchdown(), config::NotSetValue);
}

TEST_F(TouchdownTest, AnObstacleIsAFailureWithNoCentreAndTheMotorRestored) {
  BringWithOffset(TrueOffsetMm());
  MoveTo(40);
  const double keptLimit = Emulator().CurrentLimitA();
  // A ledge well above the floor, below the holder.
  Emulator().SetObstacle(20);
  const locate::LocateContext ctx = Context();
  double centre = 0;
  {
    const bus::HardwareToken token = Claim();
    EXPECT_EQ(locate::CenterSample(ctx, locate::kMethodTouchdown, centre, token, {}), locate::kLocateFailed);
  }
  EXPECT_EQ(session_->SampleCenter(), config::NotSetValue);
  EXPECT_EQ(session_->Locate().PendingTouchdown(), config::NotSetValue);
  EXPECT_TRUE(session_->Locate().PendingLocateRow().empty());
  EXPECT_EQ(Emulator().AmplitudeMm(), 0);
  EXPECT_NEAR(Emulator().CurrentLimitA(), keptLimit, 1e-6);
  EXPECT_TRUE(HasStatus("Touchdown failed: the approach stalled at 20.10 mm")) << ::testing::PrintToString(StatusTexts());
}

TEST_F(TouchdownTest, AJammedMotorIsAFailureWithNoCentre) {
  BringWithOffset(TrueOffsetMm());
  MoveTo(40);
  // A jammed motor fails the locate without leaving a centre or a pending touchdown.
  Emulator().SetJammed(true);
  const locate::LocateContext ctx = Context();
  double centre = 0;
  const bus::HardwareToken token = Claim();
  EXPECT_EQ(locate::CenterSample(ctx, locate::kMethodTouchdown, centre, token, {}), locate::kLocateFailed);
  EXPECT_EQ(session_->SampleCenter(), config::NotSetValue);
  EXPECT_EQ(session_->Locate().PendingTouchdown(), config::NotSetValue);
}

TEST_F(TouchdownTest, AnUnreadableCurrentLimitIsRestoredAsTheMeasuringOne) {
  BringWithOffset(TrueOffsetMm());
  MoveTo(10);
  // Reads of the current limit come back short; writes still work.
  Emulator().InjectShortAnswer(0x600B, 2, 2);
  const locate::LocateContext ctx = Context();
  double centre = 0;
  {
    const bus::HardwareToken token = Claim();
    // The locate still completes when the limit cannot be read. The faults are cleared only
    // afterwards, so the final read below sees the restored value.
    ASSERT_EQ(locate::CenterSample(ctx, locate::kMethodTouchdown, centre, token, {}), locate::kLocateDone);
  }
  Emulator().ClearInjectedFaults();
  // Not 0: the motor still holds the sample.
  EXPECT_NEAR(Emulator().CurrentLimitA(), motor_->Calibration.MeasureCurrentLimit, 1e-6);
  EXPECT_GT(motor_->Calibration.MeasureCurrentLimit, 0);
}

TEST_F(TouchdownTest, ACancelMidwaySetsNothingAndRestoresTheMotor) {
  BringWithOffset(TrueOffsetMm());
  MoveTo(40);
  const double keptLimit = Emulator().CurrentLimitA();
  const locate::LocateContext ctx = Context();
  std::stop_source stop;
  // −1 marks the worker as still running; the driving loop ends once the worker stores
  // CenterSample's return code.
  std::atomic<int> result{-1};
  std::thread worker([&] {
    // The claim is taken on the worker thread, so it is released when that thread's lambda
    // returns.
    const bus::HardwareToken token = Claim();
    double centre = 0;
    result = locate::CenterSample(ctx, locate::kMethodTouchdown, centre, token, stop.get_token());
  });
  // Stopped on its way down, well before the bottom.
  const std::int64_t start = platform_.clock().NowMs();
  DriveInstrument(
      [&] {
        // After 6 s of clock, the stop is requested on every step until the worker returns.
        if (platform_.clock().NowMs() - start > 6000) stop.request_stop();
        return result.load() < 0 ? 1 : 0;
      },
      120'000);
  worker.join();
  EXPECT_EQ(result.load(), locate::kLocateCancelled);
  // More than 1 mm above the bottom shows the cancel came during the descent, not after touchdown.
  EXPECT_GT(Emulator().ScalePositionMm(), TrueBottomMm() + 1);
  EXPECT_EQ(session_->SampleCenter(), config::NotSetValue);
  EXPECT_EQ(session_->Locate().PendingTouchdown(), config::NotSetValue);
  EXPECT_NEAR(Emulator().CurrentLimitA(), keptLimit, 1e-6);
  // The vibration was switched off; it dies away.
  Advance(3000);
  EXPECT_LT(Emulator().AmplitudeMm(), 1e-3);
}

}  // namespace
}  // namespace sorbex::locate_test

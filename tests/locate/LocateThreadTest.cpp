// The locate thread and the dispatcher's own answers: each request ends with its outcome on the
// status line and one release of the sequence hold; a location from outside is checked first.
#include <atomic>

#include "locate/CenterSample.h"
#include "locate/Locate.h"
#include "tests/locate/LocateFixture.h"

namespace sorbex::locate_test {
namespace {

class LocateThreadTest : public LocateFixture {
 protected:
  void StartThread() {
    locate::LocateContext ctx = Context();
    // Every release must carry kReleaseTag, and each one is counted, so the tests can check that a
    // request releases the sequence hold exactly once.
    ctx.releaseHoldoff = [this](double tag) {
      EXPECT_EQ(tag, locate::TLocate::kReleaseTag);
      ++releases_;
    };
    // Records the type and location of the last data row written. rowType_ stays 0 when no row is
    // written.
    ctx.updateDatafile = [this](int type, double location) {
      rowType_ = type;
      rowLocation_ = location;
    };
    thread_ = std::make_unique<locate::TLocate>(ctx);
    thread_->Start();
  }
  // Hands the request over and drives the clock until it was served.
  void Serve(const locate::LocateCommand& command) {
    // A request counts as served once the release count rises above its value before the request
    // and the thread is no longer busy. The predicate returns 0 to end the driving.
    const int before = releases_.load();
    thread_->Request(command);
    ASSERT_TRUE(DriveInstrument([&] { return releases_.load() > before && !thread_->Busy() ? 0 : 1; }, 300'000));
    // The thread's status lines are posted.
    Advance(10);
  }
  // The thread is stopped only if the test started it, so the dispatcher test, which never starts
  // it, tears down without one.
  void TearDown() override {
    if (thread_) thread_->Stop();
  }

  std::unique_ptr<locate::TLocate> thread_;
  std::atomic<int> releases_{0};
  std::atomic<int> rowType_{0};
  // These fields are atomic because the callbacks run on the locate thread while the test thread
  // reads them.
  std::atomic<double> rowLocation_{0};
};

TEST_F(LocateThreadTest, AFailedMethodIsReportedAndTheHoldReleasedOnce) {
  // With no sample offset believed, a touchdown cannot run and ends as kTouchdownsDisabled.
  BringWithOffset(config::NotSetValue);
  StartThread();
  locate::LocateCommand touchdown;
  touchdown.method = locate::kMethodTouchdown;
  touchdown.autoCenter = 1;
  touchdown.deltaTime = 5;
  Serve(touchdown);
  EXPECT_EQ(thread_->LastResult(), locate::kTouchdownsDisabled);
  EXPECT_TRUE(HasStatus("Locate operation failed"));
  EXPECT_FALSE(HasStatus("Locate operation complete"));
  EXPECT_EQ(releases_.load(), 1);
  EXPECT_EQ(rowType_.load(), 0);
  EXPECT_EQ(session_->SampleCenter(), config::NotSetValue);
  // The re-centring set-up is taken whatever the result.
  EXPECT_EQ(session_->Locate().AutoCenter().mode, 1);
  EXPECT_EQ(session_->Locate().AutoCenter().deltaTime, 5);
  EXPECT_FALSE(session_->Hardware().Held());
}

TEST_F(LocateThreadTest, ADefinedCentreOutsideTheTravelIsRefused) {
  BringWithOffset(TrueOffsetMm());
  StartThread();
  locate::LocateCommand define;
  define.method = locate::kMethodDefineCentre;
  // 80 mm lies outside the allowed range of 0 to 65 mm, so the request is refused without setting
  // a centre, yet it still releases the hold once.
  define.location = 80;
  Serve(define);
  EXPECT_EQ(thread_->LastResult(), locate::kLocateFailed);
  EXPECT_TRUE(HasStatus("Invalid Center/Location [0.000 to 65.000 mm]")) << ::testing::PrintToString(StatusTexts());
  EXPECT_EQ(session_->SampleCenter(), config::NotSetValue);
  EXPECT_EQ(releases_.load(), 1);

  // The same thread then accepts a location inside the range, sets it as the centre and writes its
  // data row.
  define.location = 21.5;
  Serve(define);
  EXPECT_EQ(thread_->LastResult(), locate::kLocateDone);
  EXPECT_EQ(session_->SampleCenter(), 21.5);
  EXPECT_EQ(rowType_.load(), locate::kMethodDefineCentre);
  EXPECT_EQ(rowLocation_.load(), 21.5);
  EXPECT_TRUE(HasStatus("Locate operation complete"));
  EXPECT_EQ(releases_.load(), 2);
}

TEST_F(LocateThreadTest, ATouchdownCentresTheSampleAndWritesItsRow) {
  BringWithOffset(TrueOffsetMm());
  StartThread();
  locate::LocateCommand touchdown;
  touchdown.method = locate::kMethodTouchdown;
  Serve(touchdown);
  ASSERT_EQ(thread_->LastResult(), locate::kLocateDone);
  EXPECT_NEAR(session_->SampleCenter(), TrueCentreMm(), 0.05);
  EXPECT_EQ(rowType_.load(), locate::kMethodTouchdown);
  EXPECT_EQ(rowLocation_.load(), session_->SampleCenter());
  EXPECT_EQ(releases_.load(), 1);
}

TEST_F(LocateThreadTest, ARequestWhileTheHardwareIsHeldIsRefused) {
  BringWithOffset(TrueOffsetMm());
  StartThread();
  // The test itself holds the hardware token, so the thread's claim is refused with the in-use
  // text.
  const bus::HardwareToken held = Claim();
  locate::LocateCommand home;
  home.method = locate::kMethodHome;
  Serve(home);
  EXPECT_EQ(thread_->LastResult(), locate::kLocateFailed);
  EXPECT_TRUE(HasStatus(bus::HardwareLock::kInUseText));
  EXPECT_EQ(releases_.load(), 1);
}

TEST_F(LocateThreadTest, TheDispatcherAnswersUnknownMethodsAndMovesWithinTheTravel) {
  BringWithOffset(TrueOffsetMm());
  const locate::LocateContext ctx = Context();
  const bus::HardwareToken token = Claim();
  double centre = 12;
  // An unknown method (7) returns 1 and kMethodNone returns 0; neither one moves the motor.
  EXPECT_EQ(locate::CenterSample(ctx, 7, centre, token, {}), 1);
  EXPECT_EQ(locate::CenterSample(ctx, locate::kMethodNone, centre, token, {}), 0);
  // A move to 200 mm ends at MaxPosition and sets no sample centre.
  centre = 200;
  EXPECT_EQ(locate::CenterSample(ctx, locate::kMethodMoveSample, centre, token, {}), 0);
  EXPECT_NEAR(Emulator().ScalePositionMm(), motor_->Calibration.MaxPosition, 0.1);
  EXPECT_EQ(session_->SampleCenter(), config::NotSetValue);
}

}  // namespace
}  // namespace sorbex::locate_test

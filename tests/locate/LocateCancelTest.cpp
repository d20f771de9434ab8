// The centring command's abort reaches the locate thread's running scan: the scan ends with the
// hardware quiet and no new centre, the thread says the scan was cancelled, releases the sequence
// once, and serves the next request.
#include <atomic>

#include "locate/Locate.h"
#include "tests/locate/ScanFixture.h"

namespace sorbex::locate_test {
namespace {

using LocateCancelTest = ScanFixture;

TEST_F(LocateCancelTest, CancellingTheThreadsScanEndsItAndTheThreadServesOn) {
  BringWithOffset(22.7);
  ShortenTravel();
  systemData_.PdoScanSample = 0;
  session_->SetSampleCenter(12.5);
  std::atomic<int> releases{0};
  locate::LocateContext ctx = Context();
  ctx.releaseHoldoff = [&](double) { ++releases; };
  locate::TLocate thread(ctx);
  thread.Start();

  locate::LocateCommand scan;
  scan.method = locate::kMethodDcScan;
  thread.Request(scan);
  bool cancelled = false;
  ASSERT_TRUE(DriveInstrument(
      [&] {
        if (!cancelled && locate::Scanning().threadRunning.load() && instrument_->Motor()->Motion().centreMm > 10) {
          thread.Cancel();
          cancelled = true;
        }
        return releases.load() == 1 && !thread.Busy() ? 0 : 1;
      },
      300'000));
  Advance(10);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(thread.LastResult(), locate::kScanCancelled);
  EXPECT_TRUE(HasStatus("Centering scan was cancelled"));
  EXPECT_EQ(session_->SampleCenter(), 12.5);
  ExpectHardwareIdle();

  // The cancel was that scan's: the next request runs to its end.
  locate::LocateCommand define;
  define.method = locate::kMethodDefineCentre;
  define.location = 13;
  thread.Request(define);
  ASSERT_TRUE(DriveInstrument([&] { return releases.load() == 2 && !thread.Busy() ? 0 : 1; }, 60'000));
  EXPECT_EQ(thread.LastResult(), 0);
  EXPECT_EQ(session_->SampleCenter(), 13);
  thread.Stop();
}

}  // namespace
}  // namespace sorbex::locate_test

/*
 * Sets up and tears down the scan fixture declared in its header: it places the sample, shortens
 * the motor travel, builds the locate context from the connected session, and runs CenterScan.
 * Scan starts CenterScan on a worker thread while the test thread advances the manual clock
 * through DriveInstrument. The two threads share only the done flag, the stop source and the
 * outcome, and Scan joins the worker before returning, so the outcome is complete whenever Scan
 * returns.
 */
#include "tests/locate/ScanFixture.h"

#include <thread>

#include "sim/modules/AcModuleEmulator.h"
#include "sim/modules/MotorEmulator.h"

namespace sorbex::locate_test {

ScanFixture::ScanFixture() = default;

// The session is reset before the instrument. Then the data files a scan may have written into
// dir_ are removed, and the error_code overload keeps a file that was never written from throwing.
ScanFixture::~ScanFixture() {
  session_.reset();
  instrument_.reset();
  std::error_code ignored;
  for (const char* name : {"ScanDataDC.dat", "ScanDataAC.dat", "PDOscanDC.dat", "PDOscanAC.dat"}) {
    std::filesystem::remove(dir_ / name, ignored);
  }
}

void ScanFixture::BringWithOffset(double offsetMm, const std::string& sampleText) {
  auto description = Description(sampleText);
  description.signal.sampleOffsetMm = offsetMm;
  Bring(description);
  // Read after Bring, so the recorded centre already includes the offset just set in the
  // description.
  trueCentreMm_ = CentreMm();
}

void ScanFixture::ShortenTravel(double rangeMm, double velocity) {
  motor_->Calibration.ScanRange = rangeMm;
  motor_->Calibration.ScanVelocity = velocity;
}

locate::LocateContext ScanFixture::Context() {
  locate::LocateContext ctx;
  ctx.clock = &platform_.clock();
  ctx.dispatcher = &platform_.dispatcher();
  ctx.logs = &logs_;
  ctx.systemData = &systemData_;
  ctx.platform = &session_->Platform();
  ctx.datafiles = &session_->DataFiles();
  ctx.state = &session_->Locate();
  ctx.hardware = &session_->Hardware();
  // These lambdas look the module up through session_ at each call rather than holding it, so they
  // follow whatever the session currently has.
  ctx.acModule = [this] { return session_->AcModule(); };
  ctx.motor = [this] { return session_->Motor(); };
  ctx.logFolder = dir_.string();
  return ctx;
}

bool ScanFixture::Scan(const locate::ScanRequest& request, locate::ScanOutcome& outcome, std::int64_t maxMs,
                       const std::function<void(std::stop_source&)>& during) {
  // CenterScan needs the claim's token. A failed claim fails the test and returns false before any
  // thread starts.
  auto claim = session_->Hardware().TryAcquire();
  EXPECT_TRUE(claim);
  if (!claim) return false;
  const locate::LocateContext ctx = Context();
  std::stop_source stop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    locate::CenterScan(ctx, request, outcome, *claim.token, stop.get_token());
    done = true;
  });
  // The step callback runs once per clock step; returning 0 once the worker has set done ends the
  // driving loop, and during gets the stop source so a test can cancel mid-scan.
  const bool ended = DriveInstrument(
      [&] {
        if (during) during(stop);
        return done.load() ? 0 : 1;
      },
      maxMs);
  // The scan runs on the manual clock, so after a stop request the clock must keep moving, for up
  // to 120 s here, for the worker to wind down before join.
  if (!ended) {
    stop.request_stop();
    DriveInstrument([&] { return done.load() ? 0 : 1; }, 120'000);
  }
  worker.join();
  return ended;
}

void ScanFixture::ExpectHardwareIdle() {
  double field = -1;
  EXPECT_EQ(module_->GetDriveField(field), 0);
  EXPECT_EQ(field, 0);
  EXPECT_EQ(module_->GetMeasureStatus(), 0);
  // Three seconds of clock lets the switched-off vibration die away before its amplitude is
  // checked.
  Advance(3000);
  EXPECT_LT(instrument_->Motor()->Motion().amplitudeMm, 0.05);
  EXPECT_EQ(locate::Scanning().stepPosition.load(), locate::kNoStepScan);
  EXPECT_FALSE(locate::Scanning().threadRunning.load());
}

}  // namespace sorbex::locate_test

#pragma once
// A centring scan against the virtual instrument of examples/instrument on the manual clock: the
// session connected, the motor's origin at the floor, the AC module with the example coil, and the
// locate context built from the session by hand. The scan runs on its own thread while the test
// thread drives the clock.
#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "locate/CenterScan.h"
#include "locate/ScanActivity.h"
#include "services/SystemData.h"
#include "tests/support/instrument/InstrumentFixture.h"

namespace sorbex::locate_test {

// A fixed moment with a linear susceptibility, so both scans see the sample.
inline const char* const kScanSample = "MODEL=FIXED\nMOMENT=1e-3\nCHI REAL=1e-4\n";

class ScanFixture : public instrument_test::InstrumentFixture {
 protected:
  ScanFixture();
  ~ScanFixture() override;

  // The example instrument with the sample offsetMm above the holder tip.
  void BringWithOffset(double offsetMm, const std::string& sampleText = kScanSample);
  // A short, quick travel over the true centre.
  void ShortenTravel(double rangeMm = 30, double velocity = 2);
  locate::LocateContext Context();
  // Runs the scan on a thread while this thread drives the clock; during runs before each step.
  // False when it did not end within maxMs of clock.
  bool Scan(const locate::ScanRequest& request, locate::ScanOutcome& outcome, std::int64_t maxMs = 300'000,
            const std::function<void(std::stop_source&)>& during = {});
  // Whether the drive, the vibration and the lock-in are off (the instrument's own view).
  void ExpectHardwareIdle();

  services::TSystemData systemData_;
  double trueCentreMm_ = 0;
};

}  // namespace sorbex::locate_test

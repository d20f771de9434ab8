#pragma once
// The centring scan: the sample carried through the coilset while the lock-in measures, and the
// ideal coil response fitted to the signal against position. Runs under the caller's hardware
// token; a stop ends it through its one exit path.
#include <stop_token>

#include "bus/HardwareLock.h"
#include "config/NotSetValue.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

inline constexpr int kScanAc = 2;
inline constexpr int kScanDc = 3;
inline constexpr int kScanCancelled = 9;

struct ScanRequest {
  int kind = kScanAc;  // kScanAc or kScanDc
  int caller = 0;      // 0 the locate window, thread, runs and sequences; 1 the installation wizard
  // The drive of an AC scan (the centring command's, or the wizard's).
  double acAmplitudeOe = 0;
  double acFrequencyHz = 0;
};

struct ScanOutcome {
  int state = kScanCancelled;
  double centre = config::NotSetValue;  // the fitted centre; set only on a fit
  double offset = config::NotSetValue;  // the sample offset a later touchdown would need
  double quality = 0;
};

// The fit state (0 good ... 4 too few points), 2 or 3 when the lock-in could not be brought to
// measure, 9 when cancelled.
int CenterScan(const LocateContext& ctx, const ScanRequest& request, ScanOutcome& outcome,
               const bus::HardwareToken& token, std::stop_token stop);

}  // namespace sorbex::locate

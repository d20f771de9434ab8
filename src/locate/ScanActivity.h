#pragma once
// What a running centring scan shows the rest of the process: that a pass is being acquired (the AC
// module does not trace its results meanwhile), that the lock-in railed during the pass, and the
// position of a stepped scan. Set by the scan's thread, read from any thread.
#include <atomic>

namespace sorbex::locate {

inline constexpr double kNoStepScan = -9999;
inline constexpr double kScanStepMm = 0.5;

struct ScanActivity {
  std::atomic<bool> threadRunning{false};
  std::atomic<bool> railed{false};
  std::atomic<double> stepPosition{kNoStepScan};
};

// The process's one record (one scan at a time: the scan holds the hardware lock).
ScanActivity& Scanning();

}  // namespace sorbex::locate

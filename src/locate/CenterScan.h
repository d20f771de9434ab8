#pragma once
// The centring scan: the sample carried through the coilset while the lock-in measures, and the
// ideal coil response fitted to the signal against position. Runs under the caller's hardware
// token; a stop ends it through its one exit path.
#include <functional>
#include <stop_token>
#include <vector>

#include "bus/HardwareLock.h"
#include "config/NotSetValue.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

inline constexpr int kScanAc = 2;
inline constexpr int kScanDc = 3;
inline constexpr int kScanCancelled = 9;

// One point of a pass's curve as the installation wizard plots it.
struct ScanPlotPoint {
  double absolutePosition = 0;  // motor mm
  double offsetPosition = 0;    // the sample offset this position would mean
  double moment = 0;            // the chosen fit's offset-free signal
  double fitted = 0;            // the fitted response
};

struct ScanPlot {
  double maxMoment = 0;
  std::vector<ScanPlotPoint> points;
  bool offsetDefined = false;   // a centre was fitted in this pass
  double offset = 0;
};

struct ScanRequest {
  int kind = kScanAc;  // kScanAc or kScanDc
  int caller = 0;      // 0 the locate window, thread, runs and sequences; 1 the installation wizard
  // The drive of an AC scan (the centring command's, or the wizard's); 0 takes the motor file's.
  double acAmplitudeOe = 0;
  double acFrequencyHz = 0;
  // The wizard's graph: called after each pass (and again with the kept pass when the last one
  // was discarded); any thread.
  std::function<void(const ScanPlot&)> plot;
};

struct ScanOutcome {
  int state = kScanCancelled;
  double centre = config::NotSetValue;  // the fitted centre; set only on a fit
  double offset = config::NotSetValue;  // the sample offset a later touchdown would need
  double quality = 0;
  double travel = 0;                    // the pass's travel |start - end|, mm (the wizard shows it)
  int passes = 0;
  double gain = 0;                      // the gain of the last pass
};

// The fit state (0 good ... 4 too few points), 2 or 3 when the lock-in could not be brought to
// measure, 9 when cancelled. 0 and 1 come only with a fitted centre.
int CenterScan(const LocateContext& ctx, const ScanRequest& request, ScanOutcome& outcome,
               const bus::HardwareToken& token, std::stop_token stop);

}  // namespace sorbex::locate

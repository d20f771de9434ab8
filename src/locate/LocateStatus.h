#pragma once
// What a sample-location operation answers, beside its own documented results (a touchdown's 1
// without a sample offset, the limit check's 1 and 2 for a short travel).
#include "locate/CenterScan.h"

namespace sorbex::locate {

inline constexpr int kLocateDone = 0;
inline constexpr int kTouchdownsDisabled = 1;
// The travel found is short: homing's 1 mm or less, the limit check's "limited" and "restricted".
inline constexpr int kTravelLimited = 1;
inline constexpr int kTravelRestricted = 2;
// The motion did not end as it must (an obstacle, no stall where one was due, a failed read, no
// motor): nothing was learned and nothing was set. The reason is on the status line.
inline constexpr int kLocateFailed = 8;
// Stopped by the operation's stop token, MotionAbort or deactivation: nothing was set.
inline constexpr int kLocateCancelled = kScanCancelled;

// The centring methods shared with the sequence's centring command and the runs' set-up.
inline constexpr int kMethodNone = 0;
inline constexpr int kMethodTouchdown = 1;
inline constexpr int kMethodAcScan = kScanAc;
inline constexpr int kMethodDcScan = kScanDc;
inline constexpr int kMethodDefineCentre = 4;
inline constexpr int kMethodMoveSample = 5;
inline constexpr int kMethodHome = 6;

}  // namespace sorbex::locate

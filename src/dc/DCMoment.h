#pragma once
// The DC (vibrating-sample) moment of one measurement point.
#include "dc/MomentInputs.h"
#include "dc/VsmMeasurement.h"

namespace sorbex::dc {

// Turns the lock-in signal into the moment: the signal over the electronics and coil response,
// the motion amplitude and the angular frequency, times the system calibration, corrected for
// shrinkage and image currents. kMomentNotValid (nothing done) when fValid is not set.
//
// A zero, unset or non-finite frequency, motion amplitude or response, a zero calibration factor,
// or a result that is not finite, clears fValid, sets fMeasureStatus to kStatusMomentUndefined and
// gives kMomentRefused with the reason. The field extremes are filled in every case after the
// fValid test. Comments are not touched: see ApplyRowComments.
MomentOutcome ComputeDCMoment(TVsmMeasurement& m, const MomentInputs& in);

}  // namespace sorbex::dc

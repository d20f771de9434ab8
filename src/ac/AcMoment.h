#pragma once
// The AC moment of one combined AC result: the fundamental and harmonics 2 to 10.
#include "dc/MomentInputs.h"
#include "dc/VsmMeasurement.h"

namespace sorbex::ac {

// The sample signal over the calibration-coil signal, conjugated, times the coil's delay response,
// the susceptibility calibration and the drive amplitude, over the conjugated image response; the
// same for each harmonic of fACharmonics (evaluated at k f, at most 10 kHz), whose unmeasured
// entries keep their values. Sets fValid, then clears it again with kMomentRefused when the drive
// amplitude, drive frequency or signal is unset or not finite or the drive is 0 (status
// kStatusMomentUndefined), when the calibration signal is unset or below the module's
// MinSignalAmplitude (values kept, status kStatusNoCalibrationSignal), or when the calibration
// factor is 0 or a result is not finite (status kStatusMomentUndefined). A drive frequency of 0
// leaves the moment equal to the raw one.
// Comments are not touched: see dc::ApplyRowComments.
dc::MomentOutcome ComputeACMoment(dc::TVsmMeasurement& m, const dc::MomentInputs& in);

}  // namespace sorbex::ac

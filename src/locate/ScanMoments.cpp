/*
 * The DC conversion computes the moment for a unit in-phase signal and for a unit quadrature
 * signal once. Every later signal is then a real-weighted sum of those two moments. The AC moment
 * is a complex ratio to the reference, scaled by the drive and the factor.
 */
#include "locate/ScanMoments.h"

#include "dc/DCMoment.h"

namespace sorbex::locate {

namespace {

constexpr int kLocateMeasureType = 3;
constexpr int kDcLocateType = 3;

}  // namespace

DcScanConversion::DcScanConversion(const config::TCoilCalibration& coil, const config::TMotorCalibration& motor,
                                   const config::TSorbexCalibration& sorbex, double motorHz, double amplitudeMm) {
  const dc::MomentInputs inputs{coil, motor, sorbex};
  bool ok = true;
  // Each call builds a measurement with the amplitude's imaginary part at 0 and the signal spread
  // at 0. A result other than kMomentComputed clears ok.
  auto unit = [&](dc::TComplex signal) -> Phasor {
    dc::TVsmMeasurement m;
    m.fMeasureSetup.fMeasureType = kLocateMeasureType;
    m.fMeasureSetup.fLocateType = kDcLocateType;
    m.fMeasureData.fValid = true;
    m.fMeasureData.fFrequency = motorHz;
    m.fMeasureData.fMotorFrequency = motorHz;
    m.fMeasureData.fAmplitude = {amplitudeMm, 0};
    m.fMeasureData.fSignal = signal;
    m.fMeasureData.fSignalStd = {0, 0};
    if (dc::ComputeDCMoment(m, inputs).result != dc::kMomentComputed) {
      ok = false;
      return {};
    }
    return {m.fMeasureResults.fMoment, m.fMeasureResults.fMomentQ};
  };
  inPhase_ = unit({1, 0});
  quadrature_ = unit({0, 1});
  usable_ = ok;
  // If either unit computation fails, both are zeroed, so every signal converts to 0.
  if (!ok) inPhase_ = quadrature_ = {};
}

Phasor AcScanMoment(Phasor signal, Phasor reference, double driveOe, Phasor factor) {
  // A zero reference returns 0 rather than dividing by zero. Signal (2, 0) with reference (1, 1),
  // drive 10 and factor 1 gives 1 − i, times 10, which is (10, −10).
  if (std::abs(reference) == 0) return {};
  return signal / reference * Phasor(driveOe, 0) * factor;
}

}  // namespace sorbex::locate

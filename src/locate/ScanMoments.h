#pragma once
// How a centring scan turns its signals into moments. A DC scan uses the DC measurement's own
// computation at the scan's vibration amplitude (phase 0), so its moments read as a DC
// measurement's would: in-phase the measurement's moment, quadrature its quadrature moment. An AC
// scan divides by the calibration signal of its first point and scales by the drive. Pure.
#include "config/CoilCalibration.h"
#include "config/MotorCalibration.h"
#include "config/SorbexCalibration.h"
#include "locate/ScanPoint.h"

namespace sorbex::locate {

// The DC computation is real-linear in the signal: the moments of a unit in-phase and a unit
// quadrature signal give every other.
class DcScanConversion {
 public:
  DcScanConversion() = default;
  DcScanConversion(const config::TCoilCalibration& coil, const config::TMotorCalibration& motor,
                   const config::TSorbexCalibration& sorbex, double motorHz, double amplitudeMm);
  // False when the calibration gives no moment (every moment is then 0).
  bool Usable() const { return usable_; }
  Phasor operator()(Phasor signal) const { return signal.real() * inPhase_ + signal.imag() * quadrature_; }

 private:
  bool usable_ = false;
  Phasor inPhase_;
  Phasor quadrature_;
};

// signal / reference x drive x factor; 0 when the reference is 0.
Phasor AcScanMoment(Phasor signal, Phasor reference, double driveOe, Phasor factor);

}  // namespace sorbex::locate

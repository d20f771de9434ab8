/*
 * Implements the DC conversions between a vibrating sample's EMF and the option's moment formula.
 * Each physical quantity comes from the coupling's Vibrating sum and kVibrationPhases, so that
 * DcEmf and SystemCalibration stay consistent.
 */
#include "sim/instrument/VsmCalibration.h"

#include <numbers>

namespace sorbex::sim::instrument {
namespace {

constexpr double kAm2PerEmu = 1e-3;

}  // namespace

double SystemCalibration(const Coupling& coupling, double amplitudeMm) {
  // Feeding DcEmf for a centred moment into OptionDcMoment with this constant gives the moment
  // back.
  return kVibrationPhases * amplitudeMm / (4 * std::numbers::pi * kAm2PerEmu * coupling.Vibrating(0, amplitudeMm));
}

double AmplitudeCorrection(const Coupling& coupling, double amplitudeMm) {
  // Normalised so that 1 mm gives exactly 1.
  return coupling.Vibrating(0, amplitudeMm) / amplitudeMm / coupling.Vibrating(0, 1);
}

std::complex<double> DcEmf(const Coupling& coupling, double momentEmu, double amplitudeMm, double phaseRad,
                           double frequencyHz, double deltaMm) {
  const double w = 2 * std::numbers::pi * frequencyHz;
  const double magnitude = 2 * w / kVibrationPhases * kAm2PerEmu * momentEmu * coupling.Vibrating(deltaMm, amplitudeMm);
  // The minus sign and exp(-ip) follow the motor's phase convention from the header.
  return -magnitude * std::polar(1.0, -phaseRad);
}

std::complex<double> OptionDcMoment(std::complex<double> reading, std::complex<double> amplitudeMm,
                                    double frequencyHz, double calibration) {
  // Forms s = (-V.I, -V.R).
  const std::complex<double> rotated(-reading.imag(), -reading.real());
  return calibration * rotated / amplitudeMm / frequencyHz;
}

std::complex<double> OptionDcReading(double momentEmu, std::complex<double> amplitudeMm, double frequencyHz,
                                     double calibration) {
  // For this reading, rotated equals i (m f / calibration) a, so OptionDcMoment returns i m:
  // fMoment is m and the real part is 0.
  return -(momentEmu * frequencyHz / calibration) * std::conj(amplitudeMm);
}

}  // namespace sorbex::sim::instrument

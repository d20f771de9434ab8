#pragma once
// The conversion between the physical EMF of a vibrating sample and the option's DC formula
// M = H / a / f x "SYSTEM CALIBRATION" x s, with s = (-V.I, -V.R) and fMoment = Im M.
//
// Conventions: the motor reports a = A (cos p, sin p) (mm) for a displacement A sin(wt - p)
// about the centre, and the lock-in reports V with V(t) = Re[V exp(iwt)] on the same reference.
// The flux of a moment m (A.m^2) at z is k_p(z) m, so the EMF's fundamental is
//   V = -(2 w / 128) m Rvib(delta, A) exp(-ip),  Rvib = sum sin(theta) k_p(delta + A sin(theta)),
// and with every other correction neutral the option reads fMoment = m when
//   SYSTEM CALIBRATION = 128 A / (4 pi 1e-3 Rvib(0, A))   (emu per V/(mm Hz)).
// Only A = 1 mm (the option's default) makes that a constant; the coil file's amplitude table
// Rvib(0, A) / A / Rvib(0, 1 mm) carries the rest.
#include <complex>

#include "sim/instrument/Coupling.h"

namespace sorbex::sim::instrument {

double SystemCalibration(const Coupling& coupling, double amplitudeMm = 1);
// The "AMPLITUDE CALIBRATION" factor at |a| = amplitudeMm.
double AmplitudeCorrection(const Coupling& coupling, double amplitudeMm);
// The lock-in reading of the EMF above for a moment at the coil centre (volts).
std::complex<double> DcEmf(const Coupling& coupling, double momentEmu, double amplitudeMm, double phaseRad,
                           double frequencyHz, double deltaMm = 0);

// The option's formula with neutral corrections, and its inverse: the reading that makes it
// give fMoment = momentEmu and fMomentQ = 0.
std::complex<double> OptionDcMoment(std::complex<double> reading, std::complex<double> amplitudeMm,
                                    double frequencyHz, double calibration);
std::complex<double> OptionDcReading(double momentEmu, std::complex<double> amplitudeMm, double frequencyHz,
                                     double calibration);

}  // namespace sorbex::sim::instrument

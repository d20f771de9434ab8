/*
 * Turns the lock-in points of one AC result into the row's signal, calibration, per-position
 * values, standard deviations and harmonics, and maps a point code to the status the row carries.
 * CombineFivePoints drift-corrects the top point and then hands the points to CombineThreePoints.
 * CombineThreePoints with a reversed point, and CalibrateFromCentre, write the shared
 * AcCalibrationMemory. CombineOnePoint reads that memory and prefers it to any calibration taken
 * from the point itself.
 */
#include "runs/AcPointMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sorbex::runs {

namespace {

// Radians to degrees, for the phase standard deviations.
constexpr double kDegrees = 180 / std::numbers::pi;

// Per component: sqrt(x^2 + (w y)^2 + z^2) / d.
Complex Weighted(Complex x, Complex y, Complex z, double w, double d) {
  // The middle point carries weight w, so with w = 2 and d = 4 this is sqrt(sB^2 + 4 sT^2 + sb^2)
  // / 4, matching the -2T weight of the signal. Real and imaginary parts are combined separately.
  auto one = [w, d](double a, double b, double c) { return std::sqrt(a * a + w * w * b * b + c * c) / d; };
  return {one(x.real(), y.real(), z.real()), one(x.imag(), y.imag(), z.imag())};
}

// Bit k-1 of the mask selects harmonic k: mask 2 (bit 1) selects harmonic 2. Bit 0 is never asked
// for, since the loops start at 2.
bool HasHarmonic(std::int32_t mask, int k) { return ((mask >> (k - 1)) & 1) != 0; }

}  // namespace

double PhaseStdDevDeg(Complex v, Complex sd) {
  const double a = std::fabs(v.imag());
  const double b = std::fabs(v.real());
  const double norm = a * a + b * b;
  // A zero or non-finite magnitude has no defined phase, so the 180-degree cap is returned.
  if (norm == 0 || !std::isfinite(norm)) return 180;
  // Example: v = (3, 4) and sd = (0.1, 0.2) give a = 4, b = 3 and norm = 25, so (0.4 + 0.6) / 25 =
  // 0.04 rad, about 2.29 degrees.
  const double sigma = (a * std::fabs(sd.real()) + b * std::fabs(sd.imag())) / norm * kDegrees;
  if (!std::isfinite(sigma)) return 180;
  return std::min(sigma, 180.0);
}

void CombineThreePoints(const AcPoint& B, const AcPoint& T, const AcPoint& b, const AcPoint* r, double sensitivityK,
                        std::int32_t harmonics, dc::TMeasurementData& d, AcCalibrationMemory& memory) {
  // Example: with B = b = 1 and T = -1, the signal is (1 + 2 + 1) / 4 = 1 and the background is (1
  // - 2 + 1) / 4 = 0. A level common to all three points goes wholly into the background.
  const Complex signal = (B.signal - 2.0 * T.signal + b.signal) / 4.0;
  const Complex background = (B.signal + 2.0 * T.signal + b.signal) / 4.0;
  const Complex calMean = (B.cal + 2.0 * T.cal + b.cal) / 4.0;
  const Complex signalStd = Weighted(B.signalStd, T.signalStd, b.signalStd, 2, 4);
  d.fACSignal = ToT(signal);
  d.fACSignalStdDev = ToT(signalStd);
  d.fACSignalCh2 = ToT(calMean);
  d.fACSignalStdDevCh2 = ToT(Weighted(B.calStd, T.calStd, b.calStd, 2, 4));
  // The channel-2 mean less K times the signal and less the background: what remains is the
  // calibration term.
  d.fACcal = ToT(calMean - sensitivityK * signal - background);
  if (r != nullptr) {
    // Between b and its reversed twin r only the calibration coil's term changes sign, so half
    // their difference is that term; K times the signal is then removed. The memory is written
    // only on this path.
    const Complex calBB = (b.cal - r->cal) / 2.0 - sensitivityK * signal;
    d.fACcalBB = ToT(calBB);
    memory.calib = calBB;
    memory.background = background;
    memory.valid = true;
  } else {
    // Without a reversed point the memory is left as it was.
    d.fACcalBB = d.fACcal;
  }
  d.fACSignalB1 = ToT(B.signal);
  d.fACSignalT2 = ToT(T.signal);
  d.fACSignalB3 = ToT(b.signal);
  d.fACSignalCh2B1 = ToT(B.cal);
  d.fACSignalCh2T2 = ToT(T.cal);
  d.fACSignalCh2B3 = ToT(b.cal);
  d.fACz1 = B.position;
  d.fACz2 = T.position;
  d.fACz3 = b.position;
  d.fACPhaseStdDev = PhaseStdDevDeg(signal, signalStd);
  // Index i = k - 2, so h[0] holds harmonic 2. The fields of harmonics not in the mask keep
  // whatever d held before.
  for (int k = 2; k <= 10; ++k) {
    const auto i = static_cast<std::size_t>(k - 2);
    if (!HasHarmonic(harmonics, k)) continue;
    const Complex h = (B.h[i] - 2.0 * T.h[i] + b.h[i]) / 4.0;
    const Complex sd = Weighted(B.hStd[i], T.hStd[i], b.hStd[i], 2, 4);
    d.f_hACSignal[i] = ToT(h);
    d.f_hACSignalStdDev[i] = ToT(sd);
    d.f_hACPhaseStdDev[i] = PhaseStdDevDeg(h, sd);
  }
}

int CombineFivePoints(const AcPoint& C, const AcPoint& B, const AcPoint& T, const AcPoint& b, const AcPoint& c,
                      const AcPoint* r, double sensitivityK, std::int32_t harmonics, dc::TMeasurementData& d,
                      AcCalibrationMemory& memory, AcPoint* adjustedTop) {
  // Both spans are checked, but only the centre span sets a drift. Returning 3 here leaves d and
  // the memory untouched.
  const double centreSpan = c.time - C.time;
  const double bottomSpan = b.time - B.time;
  // Equal time stamps would make the drifts infinite: the same rejection as a zero-duration result.
  if (!(centreSpan != 0 && std::isfinite(centreSpan)) || !(bottomSpan != 0 && std::isfinite(bottomSpan))) return 3;
  const Complex signalSlope = (c.signal - C.signal) / centreSpan;
  const Complex calSlope = (c.cal - C.cal) / centreSpan;
  // Example: B at 10 s, T at 18 s and b at 30 s give a bottom mean of 20 s and a shift of 2 s.
  // With a signal slope of 0.5 per second, the top signal rises by 1.
  const double shift = (B.time + b.time) / 2 - T.time;
  // The copy keeps T's standard deviations, harmonics and position. Only the signal and the
  // calibration are moved in time.
  AcPoint top = T;
  top.signal = T.signal + signalSlope * shift;
  top.cal = T.cal + calSlope * shift;
  if (adjustedTop != nullptr) *adjustedTop = top;
  CombineThreePoints(B, top, b, r, sensitivityK, harmonics, d, memory);
  return 0;
}

void CalibrateFromCentre(const AcPoint& C, const AcPoint& B, double calCoilRatioR, double sensitivityK,
                         AcCalibrationMemory& memory) {
  // The drift between C and B, scaled by R and K, is taken from the centre's channel difference.
  // The background becomes C's signal itself. Nothing is written to a row.
  const Complex drift = (C.signal - B.signal) * calCoilRatioR * sensitivityK;
  memory.calib = (C.cal - C.signal) - drift;
  memory.background = C.signal;
  memory.valid = true;
}

void CombineOnePoint(const AcPoint& B, double sensitivityK, std::int32_t harmonics, const AcCalibrationMemory& memory,
                     const OnePointVariant& variant, dc::TMeasurementData& d) {
  Complex signal = B.signal;
  Complex calibration;
  // A valid memory wins over the Vantor variants, even when a reversed point was measured.
  if (memory.valid) {
    signal = B.signal - memory.background;
    calibration = memory.calib;
  } else if (variant.vantor && variant.reverse != nullptr) {
    signal = (B.signal + variant.reverse->signal) / 2.0;
    calibration = (B.cal - variant.reverse->cal) / 2.0;
  } else if (variant.vantor) {
    calibration = B.cal - B.signal;
  } else {
    // Solves channel 2 = channel 1 + calibration + K x signal for the calibration, with B.signal
    // as the signal.
    calibration = B.cal - (1 + sensitivityK) * B.signal;
  }
  d.fACSignal = ToT(signal);
  // The standard deviations are B's own, even in the branch where the signal is the mean of B and
  // the reversed point.
  d.fACSignalStdDev = ToT(B.signalStd);
  d.fACSignalCh2 = ToT(B.cal);
  d.fACSignalStdDevCh2 = ToT(B.calStd);
  d.fACcal = ToT(calibration);
  d.fACcalBB = ToT(calibration);
  // One point fills all three per-position slots with B.
  d.fACSignalB1 = d.fACSignalT2 = d.fACSignalB3 = ToT(B.signal);
  d.fACSignalCh2B1 = d.fACSignalCh2T2 = d.fACSignalCh2B3 = ToT(B.cal);
  d.fACz1 = d.fACz2 = d.fACz3 = B.position;
  d.fACPhaseStdDev = PhaseStdDevDeg(signal, B.signalStd);
  for (int k = 2; k <= 10; ++k) {
    const auto i = static_cast<std::size_t>(k - 2);
    if (!HasHarmonic(harmonics, k)) continue;
    // Harmonics are written as measured, with no background removed.
    d.f_hACSignal[i] = ToT(B.h[i]);
    d.f_hACSignalStdDev[i] = ToT(B.hStd[i]);
    d.f_hACPhaseStdDev[i] = PhaseStdDevDeg(B.h[i], B.hStd[i]);
  }
}

// Examples: -2 gives 2, 3 gives 3, 4 gives 4, and 1 or 5 give 6.
std::int32_t StatusOfCode(int code) {
  if (code == 0) return 0;
  if (code < 0) return -code;
  if (code == 4 || code == 3) return code;
  return 6;
}

}  // namespace sorbex::runs

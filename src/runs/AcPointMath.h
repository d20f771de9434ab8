#pragma once
// How the points of one AC result combine into the sample signal and its calibration, and the
// standard deviations that go with them. Pure functions over the points; no bus, no clock.
#include <complex>
#include <cstdint>

#include "dc/VsmMeasurement.h"

namespace sorbex::runs {

using Complex = std::complex<double>;

inline Complex ToComplex(const dc::TComplex& z) { return {z.R, z.I}; }
inline dc::TComplex ToT(Complex z) { return {z.real(), z.imag()}; }

// One lock-in result where it was taken.
struct AcPoint {
  Complex signal;      // channel 1: pick-up coil
  Complex signalStd;
  Complex cal;         // channel 2: pick-up plus calibration coil
  Complex calStd;
  dc::HarmonicArray<Complex> h{};     // harmonics 2 to 10 by number
  dc::HarmonicArray<Complex> hStd{};
  double time = 0;      // bus seconds
  double position = 0;  // motor scale, mm
};

// The calibration of one drive and frequency kept between results ("LastCalib"/"LastBackground").
struct AcCalibrationMemory {
  bool valid = false;  // CalibrationValid
  Complex calib;
  Complex background;
};

// First-order standard deviation of the phase of v = (x, y), degrees: with a = |y|, b = |x|,
// (a sx + b sy) / (a^2 + b^2) * 180 / pi, at most 180. A value of 0 has no phase: 180.
double PhaseStdDevDeg(Complex v, Complex sd);

// Three points B, T, b (and the reverse-calibration point r at the bottom): signal (B - 2T + b)/4;
// its standard deviation carries the same weights, sqrt(sB^2 + 4 sT^2 + sb^2)/4 per component.
// Fills the signals, calibrations, per-position values, standard deviations and harmonics of d.
// With r, the bottom-to-bottom calibration becomes the memory for later one-point results.
void CombineThreePoints(const AcPoint& B, const AcPoint& T, const AcPoint& b, const AcPoint* r, double sensitivityK,
                        std::int32_t harmonics, dc::TMeasurementData& d, AcCalibrationMemory& memory);

// Five points C, B, T, b, c: the top point is carried to the mean time of the bottom points by the
// drift between the two centre points, then three points are combined. Returns 0, or 3 when a
// drift would divide by a zero time span (nothing combined).
int CombineFivePoints(const AcPoint& C, const AcPoint& B, const AcPoint& T, const AcPoint& b, const AcPoint& c,
                      const AcPoint* r, double sensitivityK, std::int32_t harmonics, dc::TMeasurementData& d,
                      AcCalibrationMemory& memory, AcPoint* adjustedTop = nullptr);

// "CB": the calibration of the centre point C against B; returns the memory it sets.
void CalibrateFromCentre(const AcPoint& C, const AcPoint& B, double calCoilRatioR, double sensitivityK,
                         AcCalibrationMemory& memory);

// One point B: with a valid memory the signal is B less the background and the calibration the
// remembered one; otherwise the calibration is taken from B alone as the other methods define it
// (channel 2 = channel 1 + calibration + K x signal): B.cal - (1 + K) B.signal.
// The Vantor module has no calibration term of its own in channel 2: its calibration is
// B.cal - B.signal, and with a reversed-calibration point r (two-point AC) the calibration cancels
// between the two: signal (B + r) / 2, calibration (B.cal - r.cal) / 2.
struct OnePointVariant {
  bool vantor = false;
  const AcPoint* reverse = nullptr;  // the two-point reversed point, when one was measured
};
void CombineOnePoint(const AcPoint& B, double sensitivityK, std::int32_t harmonics, const AcCalibrationMemory& memory,
                     const OnePointVariant& variant, dc::TMeasurementData& d);

// The point code's meaning for the result: only 0 is a good result. Negative codes are failures
// whose status is |code|; 4 is a cancelled result; any other positive code is a bad measurement
// (3, the lock-in's, stays 3, the rest become 6). Returns the status the row carries (0: valid).
std::int32_t StatusOfCode(int code);

}  // namespace sorbex::runs

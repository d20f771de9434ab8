/*
 * Builds the complex factors the moment computations multiply or divide by. Delay and pole
 * responses are the building blocks: BoardResponse chains them for the electronics, and
 * ImageResponse pairs a zero and a pole whose frequency scales with copper's resistivity.
 * ShrinkageFactor, MotionAmplitudeCorrection and SignalCorrection are real factors that fall back
 * to (1, 0) when their inputs are unusable.
 */
#include "dc/ResponseModels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dc/TableLookup.h"

namespace sorbex::dc {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The Chebyshev series of copper's resistivity above 100 K, on x = T / 400.
double CopperSeries(double x) {
  constexpr double c[] = {18.2768, -30.779, 21.8805, -10.901, 3.65319, -0.6733};
  double previous = 1;
  double current = x;
  double sum = c[0] * previous + c[1] * current;
  for (int n = 2; n < 6; ++n) {
    // The Chebyshev recurrence T(n+1) = 2x T(n) - T(n-1), starting from T0 = 1 and T1 = x, over
    // the six coefficients.
    const double next = 2 * x * current - previous;
    sum += c[n] * next;
    previous = current;
    current = next;
  }
  return sum;
}

}  // namespace

TComplex DelayResponse(double delay, double frequency) {
  const double phi = -kTwoPi * delay * frequency;
  return {std::cos(phi), std::sin(phi)};
}

TComplex CoilResponse(double delay, double frequency) { return TComplex{1, 0} * DelayResponse(delay, frequency); }

TComplex PoleResponse(int order, double poleFrequency, double frequency, double gain) {
  // A pole frequency of 0 or below becomes 1e8; order 1, pole 10, frequency 10 and gain 1 give 1 /
  // (1 + i) = (0.5, -0.5).
  const double fp = poleFrequency > 0 ? poleFrequency : 1e8;
  const TComplex z{1, frequency / fp};
  TComplex result{gain, 0};
  for (int n = 0; n < order; ++n) result = result / z;
  for (int n = 0; n < -order; ++n) result = result * z;
  return result;
}

TComplex BoardResponse(const config::TSorbexCalibration& sorbex, double gain, double frequency) {
  const double phi = kTwoPi * frequency * 1e-12;
  return PoleResponse(1, 1e12, frequency, gain) * TComplex{std::cos(phi), std::sin(phi)} *
         PoleResponse(1, sorbex.SystemRoll, frequency, sorbex.SystemGain) * DelayResponse(sorbex.SystemDelay, frequency);
}

double CopperResistivity(double rrr, double field, double temperature) {
  const double m = std::fabs(rrr);
  // Above 400 K the temperature is held at 400, where the series variable reaches 1.
  const double t = std::min(temperature, 400.0);
  // The series at 0.6825 × 400 = 273 K, the reference the result is relative to.
  const double g = CopperSeries(0.6825);
  double h = 0;
  if (t >= 100) {
    h = CopperSeries(t / 400) / g;
  } else {
    const double j = 15.53 / m;
    const double n = 3.917 * std::log10(j) + 19.38;
    // At or below the crossover n the residual value applies whatever t is.
    if (t <= n) {
      h = g / m;
    } else {
      // A quadratic Bezier blend between the residual value and the value at 100 K.
      const double p = 15.53 * CopperSeries(0.25);
      const double d = n - t;
      const double a3 = 3 * ((100 - (p - j) / 0.06945) - t);
      const double a = d - a3 + (100 - t);
      const double b = a3 - 2 * d;
      const double k = std::max(b * b - 4 * a * d, 0.0);
      // w is a root of a w² + b w + d = 0 kept in [0, 1]; a negative discriminant counts as 0 and
      // a = 0 gives w = 0.
      double w = a != 0 ? (std::sqrt(k) - b) / (2 * a) : 0;
      w = std::clamp(w, 0.0, 1.0);
      const double u = 1 - w;
      h = (u * u * j + 3 * w * u * j + w * w * p) / (u * u + 3 * w * u + w * w) / 15.53 / g;
    }
  }
  const double x = std::fabs(field / 1e5) / (h * m);
  const double result = (1 + 3.16 * std::pow(x, 1.2)) * h;
  return rrr < 0 ? result * 1.543e-8 : result;
}

bool ImageInputsUsable(double field, double temperature) {
  return field != NotSetValue && temperature != NotSetValue && std::isfinite(field) && std::isfinite(temperature) &&
         temperature > 0;
}

TComplex ImageResponse(const config::TCoilCalibration& coil, double field, double temperature, double frequency) {
  if (!ImageInputsUsable(field, temperature)) return {1, 0};
  const double f0 = coil.ImageMean * CopperResistivity(coil.ImageRRR, field, temperature);
  const double q = std::sqrt(coil.ImageRatio);
  return PoleResponse(-1, f0 * q, -frequency, 1) * PoleResponse(1, f0 / q, -frequency, 1);
}

TComplex ShrinkageFactor(const config::TCoilCalibration& coil, double temperature) {
  const double t = temperature;
  // The negated tests also turn NaN inputs away.
  if (!(coil.Shrinkage > 0) || !(t > 0 && t < 300)) return {1, 0};
  const double alpha = (0.03933 * t + 11.32 - 7.306e-5 * t * t) * 1e-6;
  return {1 / (1 + coil.Shrinkage * alpha / 0.35 * (300 - t)), 0};
}

bool MotorMassesUsable(const config::TMotorCalibration& motor) { return motor.MassArmature + motor.MassMagnet > 0; }

TComplex MotionAmplitudeCorrection(const config::TMotorCalibration& motor, double frequency, double /*amplitude*/) {
  // Both masses 0 would give 0 / 0.
  if (!MotorMassesUsable(motor)) return {1, 0};
  double r = motor.Resonance / frequency;
  // Driving at resonance would divide by 0.
  if (r > 0.929 && r < 1.09) r = 0.929;
  // Armature 1, magnet 3 and r 0.5 give -0.25 / 0.75 = -0.333, clamped to -0.02, so the factor is
  // 0.98.
  double e = -(motor.MassArmature / (motor.MassArmature + motor.MassMagnet)) / (1 - r * r);
  if (!std::isnan(e)) e = std::clamp(e, -0.02, 0.02);
  return {1 + e, 0};
}

TComplex SignalCorrection(const config::TCoilCalibration& coil, double amplitude) {
  double v = 0;
  // A non-zero return from InterpretTable means no value, so the factor is left neutral.
  if (InterpretTable(coil.AmplitudeCorrection, false, std::fabs(amplitude), v) != 0) return {1, 0};
  return {v, 0};
}

}  // namespace sorbex::dc

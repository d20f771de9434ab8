#pragma once
// The complex numbers of the moment computations, and the marks of values that are not available.
#include <cmath>
#include <cstdint>

#include "config/NotSetValue.h"

namespace sorbex::dc {

using config::NotSetValue;
inline constexpr std::int32_t NotSetInt = -99999999;

struct TComplex {
  double R = 0;
  double I = 0;

  double Magnitude() const { return std::sqrt(R * R + I * I); }
  double SquaredMagnitude() const { return R * R + I * I; }
  TComplex Conj() const { return {R, -I}; }
  bool Finite() const { return std::isfinite(R) && std::isfinite(I); }
  bool IsSet() const { return R != NotSetValue && I != NotSetValue; }
};

inline constexpr TComplex NotSetComplex{NotSetValue, NotSetValue};

inline TComplex operator-(const TComplex& a, const TComplex& b) { return {a.R - b.R, a.I - b.I}; }

inline TComplex operator*(const TComplex& a, const TComplex& b) {
  return {a.R * b.R - a.I * b.I, a.R * b.I + a.I * b.R};
}

// A quotient by zero is (0, 0): the computations rely on it rather than on infinities.
inline TComplex operator/(const TComplex& a, const TComplex& b) {
  const double d = b.R * b.R + b.I * b.I;
  if (d == 0) return {0, 0};
  return {(a.R * b.R + a.I * b.I) / d, (a.I * b.R - a.R * b.I) / d};
}

// Magnitude and phase in degrees, the phase in [-90, 270) so that a lossy shield (90 to 180
// degrees) never wraps. With a part unset both outputs keep their values; (0, 0) gives 0 and 0.
void MagnitudeAndPhase(const TComplex& z, double& magnitude, double& phase);

}  // namespace sorbex::dc

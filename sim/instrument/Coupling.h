#pragma once
// How strongly the pick-up coilset sees a point dipole on its axis, from the same loops as the
// option's ideal coil response. k_p(z) is the flux per unit dipole moment (T/A, equivalently
// V.s per A.m^2): by reciprocity, the field the coilset would make at z per ampere in its turns.
#include <vector>

#include "config/IdealWaveforms.h"

namespace sorbex::sim::instrument {

inline constexpr double kMu0 = 1.25663706212e-6;  // T.m/A
inline constexpr int kVibrationPhases = 128;

class Coupling {
 public:
  explicit Coupling(const config::CoilGeometry& geometry = {});

  // The standard coilset, tabulated once per process.
  static const Coupling& Standard();

  // k_p at zMm from the coilset centre (T/A); odd in z, negative below the centre.
  double Static(double zMm) const;
  // The loop sum itself, without the table (slow; for checks).
  double StaticExact(double zMm) const;
  // Sum over 128 phases of sin(theta) k_p(z + A sin(theta)) (T/A): the fundamental of the flux
  // during a vibration of amplitude A is 2/128 of it times the moment.
  double Vibrating(double zMm, double amplitudeMm) const;
  // Net area-turns of one half of the gradiometer (m^2): pick-up coil less compensation coil.
  double HalfAreaTurns() const;

 private:
  config::CoilGeometry geometry_;
  std::vector<double> table_;  // k_p on a uniform grid, for cubic interpolation
};

}  // namespace sorbex::sim::instrument

/*
 * Converts a complex value to magnitude and degrees phase, leaving both outputs untouched when
 * either part is unset.
 */
#include "dc/TComplex.h"

#include <numbers>

namespace sorbex::dc {

void MagnitudeAndPhase(const TComplex& z, double& magnitude, double& phase) {
  if (!z.IsSet()) return;
  const double squared = z.SquaredMagnitude();
  magnitude = squared;
  phase = 0;
  if (squared > 0) {
    magnitude = std::sqrt(squared);
    phase = std::atan2(z.I, z.R) * 180 / std::numbers::pi;
    // For example, atan2 giving -120 degrees becomes 240, while -90 itself stays.
    if (phase < -90) phase += 360;
  }
}

}  // namespace sorbex::dc

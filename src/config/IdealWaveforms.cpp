/*
 * Sums the on-axis fields of circular current loops to get the coilset's static response and
 * normalises it to a peak magnitude of 1. The vibrating table then weights that static table with
 * one cycle of a 1 mm sine swing at each position. The static table must be validated before the
 * vibrating loop reads it through Interpret.
 */
#include "config/IdealWaveforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sorbex::config {
namespace {

// On-axis field of a loop of radius r at axial distance s - a, per unit current.
double Loop(double s, double a, double r) {
  const double d = s - a;
  return r * r / (2 * std::pow(r * r + d * d, 1.5));
}

double MaxAbs(const std::vector<double>& values) {
  double m = 0;
  for (double v : values) m = std::max(m, std::fabs(v));
  return m;
}

}  // namespace

std::vector<double> IdealWaveformPositions() {
  std::vector<double> z{-60};
  for (int k = -80; k <= 80; ++k) z.push_back(k * 0.5);
  z.push_back(60);
  return z;
}

double StaticCoilResponse(const CoilGeometry& g, double zMm) {
  // Converts mm to metres to match the geometry.
  const double s = zMm * 0.001;
  auto radius = [&g](int j) { return (j - 0.5) * g.wirePitch + g.innerRadius; };
  double sum = 0;
  // With 120 turns the middle is 60.5, so the turn offsets run from -59.5 to 59.5 pitches, centred
  // on zero.
  const double pickupMiddle = (g.pickupTurns + 1) / 2.0;
  for (int i = 1; i <= g.pickupTurns; ++i) {
    const double a = (i - pickupMiddle) * g.wirePitch;
    for (int j = 1; j <= g.pickupLayers; ++j) {
      const double r = radius(j);
      // Each pick-up pair is the same loops at +offset and -offset with opposite signs. The
      // compensation pair below takes the reverse sign.
      sum += Loop(s, a + g.pickupOffset, r) - Loop(s, a - g.pickupOffset, r);
    }
  }
  const double compensationMiddle = (g.compensationTurns + 1) / 2.0;
  for (int i = 1; i <= g.compensationTurns; ++i) {
    const double b = (i - compensationMiddle) * g.wirePitch;
    for (int j = 1; j <= g.compensationLayers; ++j) {
      const double r = radius(j);
      sum += Loop(s, b - g.compensationOffset, r) - Loop(s, b + g.compensationOffset, r);
    }
  }
  return sum;
}

IdealWaveforms LoadIdealWaveforms(const CoilGeometry& geometry) {
  const std::vector<double> z = IdealWaveformPositions();
  std::vector<double> response;
  response.reserve(z.size());
  for (double position : z) response.push_back(StaticCoilResponse(geometry, position));
  const double staticScale = MaxAbs(response);

  IdealWaveforms out;
  for (std::size_t k = 0; k < z.size(); ++k) {
    // An all-zero response gives a zero scale, so each entry then becomes 0 instead of dividing by
    // zero.
    out.staticResponse.Add(z[k], staticScale > 0 ? response[k] / staticScale : 0);
  }
  out.staticResponse.Validate();

  constexpr int kSteps = 128;
  std::vector<double> vibrating;
  vibrating.reserve(z.size());
  for (double position : z) {
    double sum = 0;
    for (int n = 1; n <= kSteps; ++n) {
      // These are 128 samples of one full sine period. The swing is in mm, like the table
      // positions, so its amplitude is 1 mm.
      const double swing = std::sin(2 * std::numbers::pi * n / kSteps);
      double value = 0;
      out.staticResponse.Interpret(position + swing, value);
      sum += swing * value;
    }
    vibrating.push_back(sum);
  }
  // The 1.00012 factor keeps the normalised vibrating peak just below 1.
  const double vibratingScale = MaxAbs(vibrating) * 1.00012;
  for (std::size_t k = 0; k < z.size(); ++k) {
    out.vibratingResponse.Add(z[k], vibratingScale > 0 ? vibrating[k] / vibratingScale : 0);
  }
  out.vibratingResponse.Validate();
  return out;
}

}  // namespace sorbex::config

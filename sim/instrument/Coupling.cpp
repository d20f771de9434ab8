/*
 * Tabulates k_p from the exact loop sum at construction. Static interpolates that table with a
 * four-point cubic and falls back to the exact sum at the edges and beyond. Vibrating samples
 * Static over the vibration phases. HalfAreaTurns works directly from the coil geometry. Standard
 * shares one instance for the process.
 */
#include "sim/instrument/Coupling.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace sorbex::sim::instrument {
namespace {

// The table spans the travel a sample can have from the centre; beyond it the exact sum is used.
constexpr double kTableHalfSpanMm = 150;
constexpr double kTableStepMm = 0.1;
// 2 x 150 / 0.1 + 1 = 3001 points, from -150 mm to +150 mm inclusive.
constexpr int kTablePoints = static_cast<int>(2 * kTableHalfSpanMm / kTableStepMm) + 1;

}  // namespace

Coupling::Coupling(const config::CoilGeometry& geometry) : geometry_(geometry) {
  table_.reserve(kTablePoints);
  for (int i = 0; i < kTablePoints; ++i) table_.push_back(StaticExact(-kTableHalfSpanMm + i * kTableStepMm));
}

const Coupling& Coupling::Standard() {
  static const Coupling standard;
  return standard;
}

double Coupling::StaticExact(double zMm) const { return kMu0 * config::StaticCoilResponse(geometry_, zMm); }

double Coupling::Static(double zMm) const {
  const double u = (zMm + kTableHalfSpanMm) / kTableStepMm;
  // Four-point Lagrange interpolation needs one point either side of the interval.
  if (!(u >= 1) || u > kTablePoints - 3) return StaticExact(zMm);
  const auto i = static_cast<std::size_t>(u);
  const double t = u - static_cast<double>(i);
  const double p0 = table_[i - 1], p1 = table_[i], p2 = table_[i + 1], p3 = table_[i + 2];
  // The cubic through p0 to p3 at t = -1, 0, 1, 2, written in Horner form; at t = 0 it returns p1.
  return p1 + t * (-(p0 / 3) - p1 / 2 + p2 - p3 / 6 +
                   t * ((p0 + p2) / 2 - p1 + t * ((p3 - p0) / 6 + (p1 - p2) / 2)));
}

double Coupling::Vibrating(double zMm, double amplitudeMm) const {
  double sum = 0;
  for (int n = 1; n <= kVibrationPhases; ++n) {
    const double s = std::sin(2 * std::numbers::pi * n / kVibrationPhases);
    sum += s * Static(zMm + amplitudeMm * s);
  }
  return sum;
}

double Coupling::HalfAreaTurns() const {
  const config::CoilGeometry& g = geometry_;
  auto layers = [&g](int count) {
    double sum = 0;
    for (int j = 1; j <= count; ++j) {
      // Each layer's loop is taken at the middle of its winding: innerRadius + (j - 0.5) pitch.
      const double r = (j - 0.5) * g.wirePitch + g.innerRadius;
      sum += std::numbers::pi * r * r;
    }
    return sum;
  };
  return g.pickupTurns * layers(g.pickupLayers) - g.compensationTurns * layers(g.compensationLayers);
}

}  // namespace sorbex::sim::instrument

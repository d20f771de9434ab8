#include "sim/instrument/GaussianNoise.h"

#include <cmath>
#include <numbers>

namespace sorbex::sim::instrument {

double GaussianNoise::Uniform() {
  // 53 random bits, shifted away from 0 so the logarithm below stays finite.
  return (static_cast<double>(engine_() >> 11) + 1) * 0x1.0p-53;
}

double GaussianNoise::Next(double sigma) {
  if (sigma == 0) return 0;
  std::lock_guard lock(mutex_);
  if (hasSpare_) {
    hasSpare_ = false;
    return sigma * spare_;
  }
  const double radius = std::sqrt(-2 * std::log(Uniform()));
  const double angle = 2 * std::numbers::pi * Uniform();
  spare_ = radius * std::sin(angle);
  hasSpare_ = true;
  return sigma * radius * std::cos(angle);
}

}  // namespace sorbex::sim::instrument

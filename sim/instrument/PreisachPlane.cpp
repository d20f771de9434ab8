#include "sim/instrument/PreisachPlane.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace sorbex::sim::instrument {
namespace {

// The negative saturation every history starts from, below any table.
constexpr double kFarBelow = -std::numeric_limits<double>::max();
// The demagnetised staircase: turning points shrinking by this ratio down to this amplitude.
constexpr double kStaircaseRatio = 0.85;
constexpr double kStaircaseEnd = 1e-3;
constexpr int kMaxCells = 800;
constexpr double kSlopeStep = 1e-3;

double InverseErf(double y) {
  // Newton from a good start; erf is smooth and monotonic on the range asked for.
  double x = 0;
  for (int k = 0; k < 60; ++k) {
    const double step = (std::erf(x) - y) / (2 / std::sqrt(std::numbers::pi) * std::exp(-x * x));
    x -= step;
    if (std::fabs(step) < 1e-14) break;
  }
  return x;
}

double Gaussian(double x, double mean, double sigma) {
  const double z = (x - mean) / sigma;
  return std::exp(-0.5 * z * z);
}

}  // namespace

PreisachPlane::PreisachPlane(double squareness) : squareness_(std::clamp(squareness, 0.2, 0.99)) {
  const double spread = 1 / (std::numbers::sqrt2 * InverseErf(squareness_));
  const double sigmaC = std::min(0.25, 0.7 * spread);
  const double sigmaU = std::sqrt(spread * spread - sigmaC * sigmaC);
  extent_ = 1 + 5 * sigmaC + 5 * sigmaU;
  n_ = std::min(kMaxCells, static_cast<int>(std::ceil(2 * extent_ / (std::min(sigmaC, sigmaU) / 6))));
  step_ = 2 * extent_ / n_;
  // Units at the cells' centres; T[i][j] weighs those with alpha below node i and beta above node j.
  const auto cells = static_cast<std::size_t>(n_);
  std::vector<double> column(cells + 1);
  table_.assign((cells + 1) * (cells + 1), 0.0);
  for (int k = 0; k < n_; ++k) {
    const double alpha = -extent_ + (k + 0.5) * step_;
    // Suffix sums of column k over beta index l = j .. k.
    std::fill(column.begin(), column.end(), 0.0);
    for (int l = k; l >= 0; --l) {
      const double beta = -extent_ + (l + 0.5) * step_;
      double w = Gaussian((alpha - beta) / 2, 1, sigmaC) * Gaussian((alpha + beta) / 2, 0, sigmaU);
      if (l == k) w /= 2;
      column[static_cast<std::size_t>(l)] = column[static_cast<std::size_t>(l) + 1] + w;
    }
    const int i = k + 1;
    for (int j = 0; j < i; ++j) {
      table_[static_cast<std::size_t>(i) * (cells + 1) + static_cast<std::size_t>(j)] =
          At(i - 1, j) + column[static_cast<std::size_t>(j)];
    }
  }
  const double total = At(n_, 0);
  for (double& t : table_) t /= total;
  // The descending major branch is 1 - 2 E(extent, h): find where E is one half.
  double lo = -extent_, hi = extent_;
  for (int k = 0; k < 200 && hi - lo > 1e-12; ++k) {
    const double mid = (lo + hi) / 2;
    (Everett(extent_, mid) > 0.5 ? lo : hi) = mid;
  }
  coercive_ = -(lo + hi) / 2;
}

double PreisachPlane::Everett(double a, double b) const {
  a = std::clamp(a, -extent_, extent_);
  b = std::clamp(b, -extent_, extent_);
  if (a <= b) return 0;
  const double u = (a + extent_) / step_;
  const double v = (b + extent_) / step_;
  const int i = std::clamp(static_cast<int>(u), 0, n_ - 1);
  const int j = std::clamp(static_cast<int>(v), 0, n_ - 1);
  const double fu = u - i, fv = v - j;
  return (1 - fu) * ((1 - fv) * At(i, j) + fv * At(i, j + 1)) + fu * ((1 - fv) * At(i + 1, j) + fv * At(i + 1, j + 1));
}

PreisachState::PreisachState(const PreisachPlane& plane) : plane_(&plane) { Demagnetise(); }

void PreisachState::Demagnetise() {
  points_.assign(1, kFarBelow);
  double amplitude = plane_->SaturationField();
  for (double sign = 1; amplitude > kStaircaseEnd; amplitude *= kStaircaseRatio, sign = -sign) {
    points_.push_back(sign * amplitude);
  }
  points_.push_back(0);
}

bool PreisachState::Ascending() const { return points_.back() > points_[points_.size() - 2]; }

void PreisachState::Apply(double h) {
  if (!std::isfinite(h) || h == points_.back()) return;
  if ((h > points_.back()) == Ascending()) {
    points_.back() = h;
  } else {
    points_.push_back(h);
  }
  // Passing the turning point that opened a minor loop closes it: both its turning points go.
  while (points_.size() >= 4) {
    const std::size_t last = points_.size() - 1;
    const double opened = points_[last - 2];
    const bool up = points_[last] > points_[last - 1];
    if (up ? h < opened : h > opened) break;
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(last - 2),
                  points_.begin() + static_cast<std::ptrdiff_t>(last));
  }
}

double PreisachState::Moment() const {
  // Up from negative saturation: each maximum v_k adds the units its rise switched up, the
  // following minimum takes back those its fall switched down.
  double up = 0;
  for (std::size_t k = 1; k < points_.size(); k += 2) {
    up += plane_->Everett(points_[k], points_[k - 1]);
    if (k + 1 < points_.size()) up -= plane_->Everett(points_[k], points_[k + 1]);
  }
  return 2 * up - 1;
}

double PreisachState::Slope() const {
  PreisachState ahead = *this;
  const double step = Ascending() ? kSlopeStep : -kSlopeStep;
  ahead.Apply(points_.back() + step);
  return (ahead.Moment() - Moment()) / step;
}

}  // namespace sorbex::sim::instrument

#include "sequence/SweepSpacing.h"

#include <algorithm>
#include <cmath>

namespace sorbex::sequence {

namespace {

double Linear(int ix, int n, double s, double e) {
  const double t = static_cast<double>(ix - 1) / static_cast<double>(n - 1);
  return s + t * (e - s);
}

double LinearIndex(double v, int n, double s, double e) {
  if (e == s) return 1;
  return (v - s) / (e - s) * (n - 1) + 1;
}

double Power(int law) { return law == kLawSquare ? 2.0 : 0.5; }

// Start and end of the same sign: each law spaces the magnitudes, which take the range's sign.
double SameSignValue(int law, int ix, int n, double s, double e) {
  const double t = static_cast<double>(ix - 1) / static_cast<double>(n - 1);
  const double sign = (s < 0 || e < 0) ? -1 : 1;
  double a = std::fabs(s), b = std::fabs(e);
  switch (law) {
    case kLawSquare: return sign * std::sqrt(std::fabs(a * a + t * (b * b - a * a)));
    case kLawSquareRoot: {
      const double r = std::sqrt(a) + t * (std::sqrt(b) - std::sqrt(a));
      return sign * r * r;
    }
    case kLawInverse:
      if (a == 0) a = 1;
      if (b == 0) b = 1;
      return sign / (1 / a + t * (1 / b - 1 / a));
    case kLawLog:
      if (a == 0) a = 1;
      if (b == 0) b = 1;
      return sign * std::exp(std::log(a) + t * (std::log(b) - std::log(a)));
    default: return Linear(ix, n, s, e);
  }
}

double SameSignIndex(int law, double v, int n, double s, double e) {
  double a = std::fabs(s), b = std::fabs(e), m = std::fabs(v);
  double from = 0, to = 0, at = 0;
  switch (law) {
    case kLawSquare: from = a * a, to = b * b, at = m * m; break;
    case kLawSquareRoot: from = std::sqrt(a), to = std::sqrt(b), at = std::sqrt(m); break;
    case kLawInverse:
    case kLawLog: {
      if (a == 0) a = 1;
      if (b == 0) b = 1;
      if (m == 0) m = 1;
      const bool log = law == kLawLog;
      from = log ? std::log(a) : 1 / a;
      to = log ? std::log(b) : 1 / b;
      at = log ? std::log(m) : 1 / m;
      break;
    }
    default: return LinearIndex(v, n, s, e);
  }
  if (to == from) return 1;
  return (at - from) / (to - from) * (n - 1) + 1;
}

// A list from s < 0 to e > 0. The crossing index c splits it: the start side has the indices below
// c, the end side those above, and an integer c (odd n) is the point 0. c follows the share of the
// law's coordinate on each side, kept so that each side has two points at least.
class Crossing {
 public:
  Crossing(int law, int n, double s, double e) : law_(law), n_(n), s_(-s), e_(e) {
    if (law_ == kLawLog) {
      a_ = std::log(s_), b_ = std::log(e_);
    } else if (law_ == kLawInverse) {
      a_ = 1 / std::sqrt(s_) - 1 / s_, b_ = 1 / std::sqrt(e_) - 1 / e_;
    } else {
      a_ = std::pow(s_, Power(law_)), b_ = std::pow(e_, Power(law_));
    }
    const double natural = 1 + (n_ - 1) * a_ / (a_ + b_);
    if (n_ % 2 == 1) {
      c_ = std::nearbyint(natural);
      if (n_ >= 5) c_ = std::clamp(c_, 3.0, n_ - 2.0);
    } else {
      c_ = std::nearbyint(natural - 0.5) + 0.5;
      if (n_ >= 4) c_ = std::clamp(c_, 2.5, n_ - 1.5);
    }
    if (n_ < 4) c_ = (n_ + 1) / 2.0;
    k_ = static_cast<int>(std::ceil(c_)) - 1;
    m_ = n_ - static_cast<int>(std::floor(c_));
  }

  double Value(int ix) const {
    if (ix == c_) return 0;
    return ix < c_ ? -StartMagnitude(ix) : EndMagnitude(ix);
  }

  double Index(double v) const {
    if (v == 0 && c_ == std::floor(c_)) return c_;
    const double p1 = -StartMagnitude(k_);
    const double p2 = EndMagnitude(k_ + 1);
    if (v <= p1) return StartIndex(-v);
    if (v >= p2) return EndIndex(v);
    const double between = k_ + (v - p1) / (p2 - p1);
    return law_ == kLawInverse || law_ == kLawLog ? std::nearbyint(between) : between;
  }

 private:
  // The law's coordinate runs from a at index 1 to 0 at c, and from 0 at c to b at index n.
  double StartCoordinate(int ix) const { return a_ * (c_ - ix) / (c_ - 1); }
  double EndCoordinate(int ix) const { return b_ * (ix - c_) / (n_ - c_); }

  double StartMagnitude(int ix) const {
    if (law_ == kLawInverse) {
      if (k_ < 2) return s_;
      return 1 / (1 / s_ + (ix - 1) * a_ / (k_ - 1));
    }
    return FromCoordinate(StartCoordinate(ix));
  }
  double EndMagnitude(int ix) const {
    if (law_ == kLawInverse) {
      if (m_ < 2) return e_;
      return 1 / (1 / e_ + (n_ - ix) * b_ / (m_ - 1));
    }
    return FromCoordinate(EndCoordinate(ix));
  }
  double FromCoordinate(double g) const {
    if (law_ == kLawLog) return std::exp(g);
    return std::pow(std::max(g, 0.0), 1 / Power(law_));
  }
  double ToCoordinate(double magnitude) const {
    return law_ == kLawLog ? std::log(magnitude) : std::pow(magnitude, Power(law_));
  }
  double StartIndex(double magnitude) const {
    if (law_ == kLawInverse) return k_ < 2 ? 1 : 1 + (1 / magnitude - 1 / s_) / (a_ / (k_ - 1));
    return c_ - (c_ - 1) * ToCoordinate(magnitude) / a_;
  }
  double EndIndex(double magnitude) const {
    if (law_ == kLawInverse) return m_ < 2 ? n_ : n_ - (1 / magnitude - 1 / e_) / (b_ / (m_ - 1));
    return c_ + (n_ - c_) * ToCoordinate(magnitude) / b_;
  }

  int law_;
  int n_;
  double s_, e_;  // magnitudes of the ends
  double a_ = 0, b_ = 0;
  double c_ = 0;
  int k_ = 0, m_ = 0;  // points of the start and end sides
};

bool NonLinear(int law) { return law >= kLawSquare && law <= kLastLaw; }

// 1/H and log H need magnitudes above 1 on both sides of zero to shrink toward it.
bool CrossingUsable(int law, double s, double e) {
  if (law == kLawInverse || law == kLawLog) return std::fabs(s) > 1 && std::fabs(e) > 1;
  return true;
}

}  // namespace

double SpacingValue(int law, int ix, int n, double s, double e) {
  if (n < 2) return s;
  if (ix <= 1) return s;
  if (ix >= n) return e;
  if (!NonLinear(law)) return Linear(ix, n, s, e);
  if (s * e >= 0) return SameSignValue(law, ix, n, s, e);
  if (!CrossingUsable(law, s, e)) return Linear(ix, n, s, e);
  if (s > 0) return -Crossing(law, n, -s, -e).Value(ix);
  return Crossing(law, n, s, e).Value(ix);
}

double SpacingIndex(int law, double v, int n, double s, double e) {
  if (n < 2 || s == e) return 1;
  if (!NonLinear(law)) return LinearIndex(v, n, s, e);
  if (s * e >= 0) return SameSignIndex(law, v, n, s, e);
  if (!CrossingUsable(law, s, e)) return LinearIndex(v, n, s, e);
  if (s > 0) return Crossing(law, n, -s, -e).Index(-v);
  return Crossing(law, n, s, e).Index(v);
}

}  // namespace sorbex::sequence

/*
 * Keeps up to 256 (x, y) points, each stored twice: as added in p_ and after the axis transforms
 * in tp_, at the same index. Add, Parse and Delete keep both arrays and the x/y ranges in step.
 * Any addition clears the sorted flag, and Validate then reorders both arrays by ascending raw x
 * and checks that transformed x is strictly monotone. Interpret and LinearInterpret validate on
 * demand, work out y in the transformed space, and map it back through the inverse y transform.
 */
#include "tables/TableXY.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "platform/TextCodec.h"
#include "tables/CommaText.h"

namespace sorbex::tables {
namespace {

// The transformed value, or nothing when the transform cannot take v.
std::optional<double> Forward(int type, double v) {
  // A value that is not finite is refused before any transform, and a linear axis returns v
  // unchanged.
  if (!std::isfinite(v)) return std::nullopt;
  double t = v;
  if (type == kAxisLog) {
    if (v <= 0) return std::nullopt;
    t = std::log(v);
  } else if (type == kAxisReciprocal) {
    // Only exact zero is refused here; a tiny v such as 1e-320 passes, overflows 1 / v to
    // infinity, and is refused by the check below.
    if (v == 0) return std::nullopt;
    t = 1 / v;
  }
  if (!std::isfinite(t)) return std::nullopt;
  return t;
}

}  // namespace

TTableXY::TTableXY(int xType, int yType) : xType_(xType), yType_(yType) {}

bool TTableXY::Accepts(double a, double b) const {
  return Forward(xType_, a).has_value() && Forward(yType_, b).has_value();
}

// Falls back to v itself when the transform refuses it; Add stores transformed points only after
// Accepts has passed, so the stored tp_ values never take the fallback.
double TTableXY::TransformX(double v) const { return Forward(xType_, v).value_or(v); }
double TTableXY::TransformY(double v) const { return Forward(yType_, v).value_or(v); }

double TTableXY::InverseY(double v) const {
  if (yType_ == kAxisLog) return std::exp(v);
  // A transformed 0 maps back to 0 here, because it cannot be divided.
  if (yType_ == kAxisReciprocal) return v == 0 ? 0 : 1 / v;
  return v;
}

void TTableXY::Clear() {
  // The arrays keep their old contents; only the first n_ entries count.
  n_ = 0;
  sorted_ = false;
  xMin_ = xMax_ = yMin_ = yMax_ = 0;
}

int TTableXY::Add(double a, double b) {
  // The checks run in this order: refused values first, then a repeated raw x (exact equality),
  // then the capacity. A repeated x in a full table therefore returns 1, not 2.
  if (!Accepts(a, b)) return 1;
  for (int i = 0; i < n_; ++i) {
    if (p_[static_cast<std::size_t>(i)].x == a) return 1;
  }
  if (n_ >= kCapacity) return 2;
  // The point is appended at the end whatever its x, so the order is no longer known.
  sorted_ = false;
  const auto slot = static_cast<std::size_t>(n_);
  p_[slot] = {a, b};
  tp_[slot] = {TransformX(a), TransformY(b)};
  ++n_;
  // The first point sets the ranges directly; otherwise the zeros left by Clear would count. For
  // example, adding (5, 7) alone gives xMin 5, not 0.
  if (n_ == 1) {
    xMin_ = xMax_ = a;
    yMin_ = yMax_ = b;
  } else {
    xMin_ = std::min(xMin_, a);
    xMax_ = std::max(xMax_, a);
    yMin_ = std::min(yMin_, b);
    yMax_ = std::max(yMax_, b);
  }
  return 0;
}

// Recomputes the ranges from all points, because a deletion may have removed the minimum or the
// maximum.
void TTableXY::UpdateRanges() {
  if (n_ == 0) {
    xMin_ = xMax_ = yMin_ = yMax_ = 0;
    return;
  }
  xMin_ = xMax_ = p_[0].x;
  yMin_ = yMax_ = p_[0].y;
  for (int i = 1; i < n_; ++i) {
    const Point& q = p_[static_cast<std::size_t>(i)];
    xMin_ = std::min(xMin_, q.x);
    xMax_ = std::max(xMax_, q.x);
    yMin_ = std::min(yMin_, q.y);
    yMax_ = std::max(yMax_, q.y);
  }
}

int TTableXY::Delete(int ix) {
  if (ix < 1 || ix > n_) return 1;
  const auto at = static_cast<std::ptrdiff_t>(ix - 1);
  // Shifting the tail down by one keeps the order, so a sorted table stays sorted.
  std::move(p_.begin() + at + 1, p_.begin() + n_, p_.begin() + at);
  std::move(tp_.begin() + at + 1, tp_.begin() + n_, tp_.begin() + at);
  --n_;
  UpdateRanges();
  return 0;
}

int TTableXY::Parse(std::string_view xyList) {
  Clear();
  const std::vector<std::string> items = SplitCommaText(xyList);
  if (items.empty()) return 0;
  // A lost item would pair every later x with the wrong y.
  if (items.size() % 2 != 0) return 1;
  for (std::size_t i = 0; i < items.size(); i += 2) {
    const auto x = platform::ParseDouble(items[i]);
    const auto y = platform::ParseDouble(items[i + 1]);
    if (!x || !y || !Accepts(*x, *y)) return 1;
    // Accepts has already passed, so a 1 from Add can only mean a repeated x. A 2 stops the parse
    // and keeps the points added so far.
    if (Add(*x, *y) == 2) return 1;  // a repeated x (1) is skipped
  }
  return 0;
}

bool TTableXY::Monotone() const {
  if (n_ < 2) return true;
  // The direction is taken from the first two transformed points, and every later step must go the
  // same way strictly. On a reciprocal axis, sorted raw x -2, -1, 1 gives -0.5, -1, 1: down, then
  // up, so the table is not monotone.
  const bool ascending = tp_[1].x > tp_[0].x;
  for (int i = 1; i < n_; ++i) {
    const double d = tp_[static_cast<std::size_t>(i)].x - tp_[static_cast<std::size_t>(i - 1)].x;
    if (ascending ? !(d > 0) : !(d < 0)) return false;
  }
  return true;
}

int TTableXY::Validate() {
  if (!sorted_) {
    // Sorts indices and then copies both arrays by them, so each raw point keeps its transformed
    // partner. Add refuses repeated x, so no ties reach the comparison.
    std::array<int, kCapacity> order{};
    std::iota(order.begin(), order.begin() + n_, 0);
    std::sort(order.begin(), order.begin() + n_,
              [this](int l, int r) { return p_[static_cast<std::size_t>(l)].x < p_[static_cast<std::size_t>(r)].x; });
    std::array<Point, kCapacity> p{};
    std::array<Point, kCapacity> tp{};
    for (int i = 0; i < n_; ++i) {
      const auto from = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
      p[static_cast<std::size_t>(i)] = p_[from];
      tp[static_cast<std::size_t>(i)] = tp_[from];
    }
    p_ = p;
    tp_ = tp;
    sorted_ = true;
  }
  // A reciprocal axis turns ascending x into descending transformed x, which the curves handle;
  // an axis that changes direction (x of both signs) cannot be interpolated.
  return Monotone() ? 0 : 1;
}

// Fits a quadratic Bezier curve through the window: x(t) uses the middle point's x as its control
// point, and the y control k is chosen so that the curve passes through the middle point at t =
// tb. With evenly spaced x (c 0, d 1, e 2), f is 0 and tb is 0.5, so k = (b.y - a.y/4 - c3.y/4) /
// 0.5: the ordinary parabola through the three points.
double TTableXY::Window(int l, double x, bool& ok) const {
  const Point& a = TP(l - 1);
  const Point& b = TP(l);
  const Point& c3 = TP(l + 1);
  double c = a.x;
  double d = b.x;
  double e = c3.x;
  // Negating every x, the looked-up one included, leaves each t unchanged, so y does not change.
  if (c > d && d > e) {  // descending transformed x: mirror the axis, which keeps every parameter
    c = -c;
    d = -d;
    e = -e;
    x = -x;
  }
  // A window that is not strictly monotone gives the middle y and clears ok, and Interpret then
  // returns 1.
  if (!(c < d && d < e)) {
    ok = false;
    return b.y;
  }
  // f is the curvature of x(t). Below 1% of the window's span, t is taken as linear in x, which
  // also avoids dividing by a near-zero f.
  const double f = e + c - 2 * d;
  const bool straight = std::fabs(f) / std::fabs(e - c) < 0.01;
  auto discriminant = [&](double v) { return (c - d) * (c - d) - f * (c - v); };
  auto parameter = [&](double v) {
    if (straight || discriminant(v) < 0) return (v - c) / (e - c);
    // This root of f t^2 + 2(d - c) t + (c - v) = 0 is the one for x(t) = c + 2t(d - c) + f t^2.
    return (c - d + std::sqrt(discriminant(v))) / f;
  };
  if (!straight && discriminant(x) < 0) {
    // Far outside a curved window the curve never reaches x: extrapolate along the straight line
    // through the two window points on that side.
    const Point& p0 = x >= d ? b : a;
    const Point& p1 = x >= d ? c3 : b;
    const double x0 = x >= d ? d : c;
    const double x1 = x >= d ? e : d;
    return p0.y + (x - x0) * (p1.y - p0.y) / (x1 - x0);
  }
  const double tb = parameter(d);
  const double tx = parameter(x);
  // k makes y(tb) equal b.y.
  const double k = (b.y - (1 - tb) * (1 - tb) * a.y - tb * tb * c3.y) / (2 * tb * (1 - tb));
  return (1 - tx) * (1 - tx) * a.y + 2 * tx * (1 - tx) * k + tx * tx * c3.y;
}

int TTableXY::Interpret(double a, double& b) {
  b = 0;
  // A single point gives its y for any a, without any transform check.
  if (n_ == 0) return -1;
  if (n_ == 1) {
    b = p_[0].y;
    return 0;
  }
  // Monotone is checked again because a table that is already sorted skips Validate.
  if (!sorted_ && Validate() != 0) return -1;
  if (!Monotone()) return -1;
  const auto tx = Forward(xType_, a);
  if (!tx) return 1;
  const double x = *tx;
  double value = 0;
  bool ok = true;
  if (n_ == 2) {
    const Point& p1 = TP(1);
    const Point& p2 = TP(2);
    // Two points give a straight line in the transformed space.
    value = p1.y + (x - p1.x) * (p2.y - p1.y) / (p2.x - p1.x);
  } else {
    int k = 1;
    while (k <= n_ && !(a <= P(k).x)) ++k;
    // An exact hit returns the stored y with no inverse transform round trip.
    if (k <= n_ && a == P(k).x) {
      b = P(k).y;
      return 0;
    }
    if (k == 1) k = 2;
    // The window is centred on point clamp(k, 2, n_ - 1). With 5 points and a between P(3) and
    // P(4), k is 4, and the window covering points 3 to 5 is blended with the one covering points
    // 2 to 4. Outside the table, and in the first or the last interval, a single window is used.
    const int l = std::clamp(k, 2, n_ - 1);
    value = Window(l, x, ok);
    if (k >= 3 && k <= n_ - 1) {
      const double previous = Window(k - 1, x, ok);
      // w runs from 0 at TP(k - 1) to 1 at TP(k), so the blend moves smoothly from one window to
      // the next. Both calls share ok.
      const double w = (x - TP(k - 1).x) / (TP(k).x - TP(k - 1).x);
      value = (1 - w) * previous + w * value;
    }
  }
  const double result = InverseY(value);
  if (!ok || !std::isfinite(result)) return 1;
  b = result;
  return 0;
}

int TTableXY::LinearInterpret(double a, double& b) {
  b = 0;
  if (n_ == 0) return -1;
  if (n_ == 1) {
    b = p_[0].y;
    return 0;
  }
  if (!sorted_ && Validate() != 0) return -1;
  if (!Monotone()) return -1;
  // NaN fails every comparison, so the search would run past the end and return the last y; it is
  // refused here instead.
  if (std::isnan(a)) return 1;
  int k = 1;
  while (k <= n_ && !(a <= P(k).x)) ++k;
  if (k <= n_ && a == P(k).x) {
    b = P(k).y;
  } else if (k == 1) {
    b = P(1).y;
  } else if (k > n_) {
    b = P(n_).y;
  } else {
    // Interpolates in the transformed space between the two neighbours and maps the result back
    // through the inverse y transform.
    const Point& lo = TP(k - 1);
    const Point& hi = TP(k);
    const double x = TransformX(a);
    const double result = InverseY(lo.y + (x - lo.x) * (hi.y - lo.y) / (hi.x - lo.x));
    if (!std::isfinite(result)) return 1;
    b = result;
  }
  return 0;
}

}  // namespace sorbex::tables

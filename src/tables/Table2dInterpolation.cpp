// The fractional index and the grid interpolation of TTable2d.
#include <cmath>
#include <stdexcept>

#include "platform/Format.h"
#include "tables/Table2d.h"

namespace sorbex::tables {
namespace {

constexpr const char* kInterpolateError = "Error interpolating table.  ";

// The index as a Lagrange quadratic in the value, through (v[m], m), (v[m+1], m+1), (v[m+2], m+2).
double Quadratic(const double* v, int m, double x) {
  double sum = 0;
  for (int a = 0; a < 3; ++a) {
    double num = 1;
    double den = 1;
    for (int b = 0; b < 3; ++b) {
      if (b == a) continue;
      num *= x - v[m + b];
      den *= v[m + a] - v[m + b];
    }
    sum += (m + a) * (num / den);
  }
  return sum;
}

bool Ascending(const double* v, int n) {
  for (int i = 1; i < n; ++i) {
    if (!(v[i] > v[i - 1])) return false;
  }
  return true;
}

}  // namespace

double TTable2d::FractionalIndex(const double* v, int n, double x) {
  if (n <= 0) throw std::runtime_error("non else 1");
  if (!std::isfinite(x)) throw E_Tbl2d(platform::Format("%sNo position for %g.", kInterpolateError, x));
  if (!Ascending(v, n)) throw E_Tbl2d(std::string(kInterpolateError) + "The axis values are not in ascending order.");
  if (n == 1) return 0;  // a constant axis
  // Outside the axis the end interval continues in a straight line: a quadratic there turns back
  // on an uneven axis, and the position would run backwards.
  if (x < v[0] || n == 2) return (x - v[0]) / (v[1] - v[0]);
  if (x > v[n - 1]) return n - 1 + (x - v[n - 1]) / (v[n - 1] - v[n - 2]);
  if (x < v[1]) return Quadratic(v, 0, x);
  if (x > v[n - 2]) return Quadratic(v, n - 3, x);
  if (n == 3) return 1;  // x is the middle value
  int k = 2;
  while (k < n - 1 && !(x <= v[k])) ++k;
  return (Quadratic(v, k - 2, x) + Quadratic(v, k - 1, x)) / 2;
}

double TTable2d::Cell(int r, int c) const {
  const int nt = nTVals_;
  const int nb = nBVals_;
  auto at = [this](int i, int j) { return errTbl_[static_cast<std::size_t>(i * kMaxCount + j)]; };
  // Outside the table a row or column continues the last two inside it in a straight line, so
  // the estimators never read a cell that is not part of the table.
  auto inRow = [&](int i, int j) {
    if (j >= 0 && j < nb) return at(i, j);
    if (nb == 1) return at(i, 0);
    if (j < 0) return at(i, 0) + j * (at(i, 1) - at(i, 0));
    return at(i, nb - 1) + (j - (nb - 1)) * (at(i, nb - 1) - at(i, nb - 2));
  };
  if (r >= 0 && r < nt) return inRow(r, c);
  if (nt == 1) return inRow(0, c);
  if (r < 0) return inRow(0, c) + r * (inRow(1, c) - inRow(0, c));
  return inRow(nt - 1, c) + (r - (nt - 1)) * (inRow(nt - 1, c) - inRow(nt - 2, c));
}

// The six-point formula at node (r, c), its u and w axes pointing as estimator `which` says.
double TTable2d::Estimator(int which, int r, int c, double p, double q) const {
  struct Axes {
    int ur, uc, wr, wc;
  };
  static constexpr Axes kAxes[4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {0, -1, 1, 0}, {-1, 0, 0, -1}};
  const Axes& ax = kAxes[which - 1];
  const double rr = r;
  const double cc = c;
  double u = 0;
  double w = 0;
  switch (which) {
    case 1: u = p - rr; w = q - cc; break;
    case 2: u = q - cc; w = rr - p; break;
    case 3: u = cc - q; w = p - rr; break;
    default: u = rr - p; w = cc - q; break;
  }
  auto f = [&](int a, int b) { return Cell(r + a * ax.ur + b * ax.wr, c + a * ax.uc + b * ax.wc); };
  if (u > 1 || w > 1) {
    return u * w * f(1, 1) + (1 - u) * (1 - w) * f(0, 0) + u * (1 - w) * f(1, 0) + w * (1 - u) * f(0, 1);
  }
  return w * (w - 1) / 2 * f(0, -1) + u * (u - 1) / 2 * f(-1, 0) + (1 + u * w - u * u - w * w) * f(0, 0) +
         u * (u - 2 * w + 1) / 2 * f(1, 0) + w * (w - 2 * u + 1) / 2 * f(0, 1) + u * w * f(1, 1);
}

double TTable2d::GridValueInterpolated(double tVal, double bVal) const {
  CheckCounts(kInterpolateError);
  const double p = FractionalIndex(tVals_.data(), nTVals_, TMathFunction(tVal));
  const double q = FractionalIndex(bVals_.data(), nBVals_, BMathFunction(bVal));
  const int nt = nTVals_;
  const int nb = nBVals_;
  const bool pIn = p >= 1 && p <= nt - 1;
  const bool qIn = q >= 1 && q <= nb - 1;
  const bool pHigh = !pIn && p > nt - 1;
  const bool qHigh = !qIn && q > nb - 1;
  // Only the cells the estimators need are read; a term whose weight is 0 is left out.
  double sum = 0;
  auto add = [&](double weight, int which, int r, int c) {
    if (weight != 0) sum += weight * Estimator(which, r, c, p, q);
  };
  const int i = pIn ? static_cast<int>(p) : (pHigh ? nt - 1 : 1);
  const int j = qIn ? static_cast<int>(q) : (qHigh ? nb - 1 : 1);
  const double dp = p - i;
  const double dq = q - j;
  if (pIn && qIn) {
    add((1 - dp) * (1 - dq), 1, i, j);
    add(dp * (1 - dq), 2, i + 1, j);
    add((1 - dp) * dq, 3, i, j + 1);
    add(dp * dq, 4, i + 1, j + 1);
  } else if (pIn) {
    if (qHigh) {
      add(1 - dp, 1, i, j);
      add(dp, 2, i + 1, j);
    } else {
      add(1 - dp, 3, i, 1);
      add(dp, 4, i + 1, 1);
    }
  } else if (qIn) {
    if (pHigh) {
      add(1 - dq, 1, i, j);
      add(dq, 3, i, j + 1);
    } else {
      add(1 - dq, 2, 1, j);
      add(dq, 4, 1, j + 1);
    }
  } else if (pHigh) {
    add(1, qHigh ? 1 : 3, nt - 1, qHigh ? nb - 1 : 1);
  } else {
    add(1, qHigh ? 2 : 4, 1, qHigh ? nb - 1 : 1);
  }
  if (!std::isfinite(sum)) {
    throw E_Tbl2d(platform::Format("%sNo value at T %g, B %g.", kInterpolateError, tVal, bVal));
  }
  return sum;
}

}  // namespace sorbex::tables

#pragma once
// TTableXY: a one-dimensional calibration table of (x, y) points, interpolated smoothly or
// linearly in a transformed space (linear, logarithmic or reciprocal axes).
#include <array>
#include <string_view>

namespace sorbex::tables {

// Axis transform types.
inline constexpr int kAxisLinear = 0;
inline constexpr int kAxisLog = 1;
inline constexpr int kAxisReciprocal = 2;

class TTableXY {
 public:
  static constexpr int kCapacity = 256;

  struct Point {
    double x = 0;
    double y = 0;
  };

  // Any type other than 1 (logarithmic) or 2 (reciprocal) is a linear axis.
  explicit TTableXY(int xType = kAxisLinear, int yType = kAxisLinear);

  // 0 added; 1 refused (an x already present, a value the axis transform cannot take, or a value
  // that is not finite); 2 refused because the table is full. A refused point changes nothing.
  int Add(double a, double b);
  // Removes point ix (1-based); 1 when there is no such point.
  int Delete(int ix);
  // Replaces the points by those of a comma list of x, y pairs. 0 on success (an empty list
  // included); 1 for an odd item count (the table stays empty), for an item that is not a
  // number, a value the axes refuse, or a point past the capacity (the points before it stay).
  // A repeated x is skipped.
  int Parse(std::string_view xyList);
  // Sorts by ascending x; 1 when the transformed x values are not strictly monotone.
  int Validate();
  // Smooth interpolation of y at x = a: 0 on success, -1 without points or when validation
  // fails, 1 when a cannot be looked up (outside the x axis's domain, or no finite result).
  int Interpret(double a, double& b);
  // Piecewise-linear interpolation, held at the end values outside the table; results as Interpret.
  int LinearInterpret(double a, double& b);
  void Clear();

  int Count() const { return n_; }
  // Point ix (1-based) as added, and after the axis transforms.
  const Point& P(int ix) const { return p_[static_cast<std::size_t>(ix - 1)]; }
  const Point& TP(int ix) const { return tp_[static_cast<std::size_t>(ix - 1)]; }
  int XType() const { return xType_; }
  int YType() const { return yType_; }
  bool Sorted() const { return sorted_; }
  double XMin() const { return xMin_; }
  double XMax() const { return xMax_; }
  double YMin() const { return yMin_; }
  double YMax() const { return yMax_; }

  // Whether the axes can take the point (finite, and its transforms finite).
  bool Accepts(double a, double b) const;

 private:
  double TransformX(double v) const;
  double TransformY(double v) const;
  double InverseY(double v) const;
  void UpdateRanges();
  bool Monotone() const;
  // The value of the three-point curve centred on point l at transformed x; ok is cleared when
  // the window's transformed x values are not strictly monotone.
  double Window(int l, double x, bool& ok) const;

  int xType_;
  int yType_;
  int n_ = 0;
  bool sorted_ = false;
  double xMin_ = 0;
  double xMax_ = 0;
  double yMin_ = 0;
  double yMax_ = 0;
  std::array<Point, kCapacity> p_{};
  std::array<Point, kCapacity> tp_{};
};

}  // namespace sorbex::tables

// The spacing laws of the sweeps' set points: the worked values of a symmetric loop, and for every
// law and range (crossing zero or not, symmetric or not) the ends, the order, the two points per
// side of zero and the index that inverts the value.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sequence/SweepSpacing.h"

namespace sorbex::sequence {
namespace {

// One worked point: the law, the point count n, the 1-based index ix, the value expected and how
// close it must be.
struct SpacingWorked {
  int law;
  int n;
  int ix;
  double value;
  double tolerance;
};

class SpacingWorkedTest : public ::testing::TestWithParam<SpacingWorked> {};

TEST_P(SpacingWorkedTest, SymmetricLoopGivesTheWorkedValues) {
  const SpacingWorked w = GetParam();
  // Every worked value uses the symmetric range -5000 to 5000, so an index and its mirror give
  // values that differ only in sign.
  EXPECT_NEAR(SpacingValue(w.law, w.ix, w.n, -5000, 5000), w.value, w.tolerance) << "law " << w.law << " n " << w.n;
}

// With n odd, the middle index (13 of 25) lands exactly on zero; with n even (24 or 4), zero falls
// between the middle pair, as with ±2886.75 for the square law. The square law crowds points
// toward the ends: steps of about 213 and 223 near -5000, and a gap of 1443 at zero. The inverse
// and log laws crowd them toward zero. Linear at 25 points steps by 10000/24, so index 7 is -5000
// + 6 × 416.67 = -2500.
INSTANTIATE_TEST_SUITE_P(
    Loop, SpacingWorkedTest,
    ::testing::Values(SpacingWorked{kLawSquare, 25, 1, -5000, 1e-9}, SpacingWorked{kLawSquare, 25, 2, -4787.14, 0.005},
                      SpacingWorked{kLawSquare, 25, 3, -4564.35, 0.005}, SpacingWorked{kLawSquare, 25, 12, -1443.38, 0.005},
                      SpacingWorked{kLawSquare, 25, 13, 0, 1e-9}, SpacingWorked{kLawSquare, 25, 14, 1443.38, 0.005},
                      SpacingWorked{kLawSquare, 25, 25, 5000, 1e-9}, SpacingWorked{kLawSquare, 4, 2, -2886.75, 0.005},
                      SpacingWorked{kLawSquare, 4, 3, 2886.75, 0.005}, SpacingWorked{kLawInverse, 25, 2, -681.45, 0.005},
                      SpacingWorked{kLawInverse, 25, 3, -365.64, 0.005}, SpacingWorked{kLawInverse, 25, 12, -70.71, 0.005},
                      SpacingWorked{kLawInverse, 25, 13, 0, 1e-9}, SpacingWorked{kLawInverse, 25, 14, 70.71, 0.005},
                      SpacingWorked{kLawInverse, 25, 25, 5000, 1e-9}, SpacingWorked{kLawInverse, 24, 12, -70.71, 0.005},
                      SpacingWorked{kLawInverse, 24, 13, 70.71, 0.005}, SpacingWorked{kLawLog, 25, 2, -2458.8, 0.05},
                      SpacingWorked{kLawLog, 25, 3, -1209.14, 0.005}, SpacingWorked{kLawLog, 25, 12, -2.03, 0.005},
                      SpacingWorked{kLawLog, 25, 13, 0, 1e-9}, SpacingWorked{kLawLog, 25, 14, 2.03, 0.005},
                      SpacingWorked{kLawLinear, 25, 7, -2500, 1e-9}));

struct SpacingRange {
  int law;
  int n;
  double s;
  double e;
};

class SpacingRangeTest : public ::testing::TestWithParam<SpacingRange> {};

// For each range, checks both ends exactly and a strict rise or fall from s toward e. It also
// checks that SpacingIndex maps every value back to its index. When the range crosses zero with at
// least four points, it checks for two points or more on each side.
TEST_P(SpacingRangeTest, EndsOrderSidesAndInverse) {
  const SpacingRange r = GetParam();
  std::vector<double> v;
  for (int i = 1; i <= r.n; ++i) v.push_back(SpacingValue(r.law, i, r.n, r.s, r.e));
  EXPECT_DOUBLE_EQ(v.front(), r.s);
  EXPECT_DOUBLE_EQ(v.back(), r.e);
  const bool up = r.e > r.s;
  int below = 0, above = 0;
  for (int i = 0; i < r.n; ++i) {
    if (i > 0) {
      EXPECT_TRUE(up ? v[i] > v[i - 1] : v[i] < v[i - 1]) << "index " << i + 1 << ": " << v[i - 1] << ", " << v[i];
    }
    below += v[i] < 0;
    above += v[i] > 0;
    const double back = SpacingIndex(r.law, v[i], r.n, r.s, r.e);
    EXPECT_NEAR(back, i + 1, 1e-6) << "value " << v[i];
  }
  // A negative product means the ends lie on opposite sides of zero. A range ending at zero has a
  // product of zero and skips the side count.
  if (r.s * r.e < 0 && r.n >= 4) {
    EXPECT_GE(below, 2);
    EXPECT_GE(above, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SpacingRangeTest,
    ::testing::Values(SpacingRange{kLawLinear, 25, -5000, 5000}, SpacingRange{kLawSquare, 25, -5000, 5000}, SpacingRange{kLawSquare, 24, -5000, 5000},
                      SpacingRange{kLawSquareRoot, 25, -5000, 5000}, SpacingRange{kLawInverse, 25, -5000, 5000},
                      SpacingRange{kLawInverse, 24, -5000, 5000}, SpacingRange{kLawLog, 25, -5000, 5000}, SpacingRange{kLawLog, 24, -5000, 5000},
                      // Crossing zero off centre, both ways round, including a very lopsided one.
                      SpacingRange{kLawSquare, 25, -1000, 5000}, SpacingRange{kLawSquareRoot, 20, -1000, 5000},
                      SpacingRange{kLawInverse, 25, -1000, 5000}, SpacingRange{kLawLog, 21, -200, 70000},
                      SpacingRange{kLawSquare, 6, -10, 5000}, SpacingRange{kLawLog, 5, -3, 50000}, SpacingRange{kLawInverse, 8, 5000, -20},
                      SpacingRange{kLawSquareRoot, 7, 3000, -3000},
                      // One side of zero: temperatures down and up.
                      SpacingRange{kLawSquare, 25, 300, 1.9}, SpacingRange{kLawSquareRoot, 25, 1.9, 300}, SpacingRange{kLawInverse, 25, 300, 2},
                      SpacingRange{kLawLog, 25, 2, 300}, SpacingRange{kLawLog, 10, -100, -1000}, SpacingRange{kLawLinear, 2, 300, 50}));

// Equal ends and a single point are degenerate: both answer index 1, and the single point's value
// is the start.
TEST(SweepSpacing, ARangeWithoutExtentOrPointsAnswersTheStart) {
  EXPECT_EQ(SpacingIndex(kLawLinear, 5, 25, 10, 10), 1);
  EXPECT_EQ(SpacingIndex(kLawLog, 5, 25, 10, 10), 1);
  EXPECT_EQ(SpacingValue(kLawSquare, 3, 1, 10, 20), 10);
  EXPECT_EQ(SpacingIndex(kLawSquare, 15, 1, 10, 20), 1);
}

}  // namespace
}  // namespace sorbex::sequence

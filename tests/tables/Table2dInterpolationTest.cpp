/*
 * Checks how the two-dimensional error table interpolates. It covers the fractional position of a
 * value on an ascending axis, the interpolated error at any temperature and field, and the
 * messages raised for bad tables or bad inputs. Parameterized cases call FractionalIndex directly.
 * A plane written into the grid checks GridValueInterpolated, because an exact plane makes any
 * read of an unset cell show up as a mismatch. Each error is compared by its message text through
 * Tbl2dError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "Table2dTestSupport.h"
#include "tables/Table2d.h"

namespace sorbex::tables {
namespace {

using test::Tbl2dError;

// Holds the axis values, the looked-up value x and the expected fractional position, where whole
// numbers fall on nodes and fractions fall between them.
struct IndexCase {
  std::vector<double> values;
  double x;
  double position;
};

// Names a case in test output by axis length and x only, so long value lists do not clutter the
// report.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.values.size() << " values, x " << c.x; }

class FractionalIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(FractionalIndexTest, Position) {
  const IndexCase& c = GetParam();
  // The tolerance of 5e-5 matches the four decimals written in the expected positions, such as
  // 1.6667.
  EXPECT_NEAR(TTable2d::FractionalIndex(c.values.data(), static_cast<int>(c.values.size()), c.x), c.position, 5e-5);
}

// Inside an uneven axis the position is not a straight interval: 3 lies halfway between 2 and 4
// yet maps to 1.6667, not 1.5. Outside the axis the end interval carries on straight. On {1, 2,
// 4}, x 5 gives 2 + (5 - 4) / 2 = 2.5 and x 0.5 gives 0 + (0.5 - 1) / 1 = -0.5. On {1, 2, 4, 8}, x
// 16 gives 3 + (16 - 8) / 4 = 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, FractionalIndexTest,
    ::testing::Values(IndexCase{{1, 2, 4}, 3, 1.6667}, IndexCase{{1, 2, 4}, 1.5, 0.5417},
                      IndexCase{{1, 2, 4, 8}, 3, 1.6042}, IndexCase{{1, 2, 4}, 2, 1},  // the middle of three
                      IndexCase{{1, 2, 4, 8}, 4, 2}, IndexCase{{1, 2, 4, 8}, 8, 3}, IndexCase{{1, 2, 4, 8}, 1, 0},
                      IndexCase{{0, 10}, 2.5, 0.25}, IndexCase{{0, 10}, -10, -1},  // two values: a straight line
                      IndexCase{{5}, 100, 0},                                      // one value: a constant axis
                      IndexCase{{0, 1, 2, 3, 4}, 6, 6},                            // beyond the last value
                      // Outside an uneven axis the end interval goes on straight; the edges stay.
                      IndexCase{{1, 2, 4}, 4, 2}, IndexCase{{1, 2, 4}, 5, 2.5}, IndexCase{{1, 2, 4}, 8, 4},
                      IndexCase{{1, 2, 4}, 100, 50}, IndexCase{{1, 2, 4}, 0.5, -0.5},
                      IndexCase{{1, 2, 4, 8}, 16, 5}, IndexCase{{1, 2, 4, 8}, 0, -1}));

// Equal neighbours raise the same message as a descending axis, so the axis must rise strictly.
// NaN has a message of its own.
TEST(FractionalIndexTest, GuardsTheDegenerateCases) {
  const double equal[] = {1, 1};
  const double descending[] = {3, 2, 1};
  const double three[] = {1, 2, 4};
  EXPECT_EQ(Tbl2dError([&] { TTable2d::FractionalIndex(equal, 2, 1); }),
            "Error interpolating table.  The axis values are not in ascending order.");
  EXPECT_EQ(Tbl2dError([&] { TTable2d::FractionalIndex(descending, 3, 2); }),
            "Error interpolating table.  The axis values are not in ascending order.");
  EXPECT_EQ(Tbl2dError([&] { TTable2d::FractionalIndex(three, 3, NAN); }), "Error interpolating table.  No position for NAN.");
  // A count of zero must raise a std::exception that is not an E_Tbl2d. The E_Tbl2d handler comes
  // first so that an E_Tbl2d deriving from std::exception cannot pass through the later handler.
  // The expected text is checked exactly as it stands.
  try {
    TTable2d::FractionalIndex(three, 0, 1);
    ADD_FAILURE() << "no exception";
  } catch (const E_Tbl2d&) {
    ADD_FAILURE() << "a plain exception is expected";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "non else 1");
  }
}

// A plane in the index space: e(i, j) = 0.01 i - 0.002 j over T = 2, 4, 6, 8 and B = 0, 1000, 2000.
TTable2d Plane(int nt, int nb) {
  // Starts from TwoByTwo to keep its channels and its "0" math codes, under which stored axis
  // values equal raw ones.
  TTable2d t = test::TwoByTwo();
  t.SetTCount(nt);
  t.SetBCount(nb);
  for (int i = 0; i < nt; ++i) t.Tvals()[i] = 2 + 2 * i;
  for (int j = 0; j < nb; ++j) t.Bvals()[j] = 1000 * j;
  for (int i = 0; i < nt; ++i) {
    // Cells are row-major with the fixed stride kMaxCount, not nb, so cell (i, j) always sits at i
    // * kMaxCount + j.
    for (int j = 0; j < nb; ++j) t.ErrTbl()[i * TTable2d::kMaxCount + j] = 0.01 * i - 0.002 * j;
  }
  return t;
}

// Maps T to the index p = (T - 2) / 2 and B to q = B / 1000, so the plane is linear in raw values
// too. For example, T 5 and B 1500 give p 1.5 and q 1.5, so the result is 0.015 - 0.003 = 0.012. A
// one-value axis contributes 0, matching FractionalIndex on a single value.
double PlaneAt(int nt, int nb, double tVal, double bVal) {
  const double p = nt == 1 ? 0 : (tVal - 2) / 2;
  const double q = nb == 1 ? 0 : bVal / 1000;
  return 0.01 * p - 0.002 * q;
}

struct PlaneCase {
  int nt;
  int nb;
  double t;
  double b;
};

void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.nt << "x" << c.nb << " at " << c.t << ", " << c.b; }

class PlaneTest : public ::testing::TestWithParam<PlaneCase> {};

// Every estimator is exact on a plane, so any read of a cell outside the table (stale or zero)
// shows up as an error: in the last interval, beyond the edges, and on one-row tables.
TEST_P(PlaneTest, ReproducesThePlaneEverywhere) {
  const PlaneCase& c = GetParam();
  const TTable2d t = Plane(c.nt, c.nb);
  // A tolerance of 1e-12 leaves room only for rounding, so reading a wrong or stale cell fails the
  // check.
  EXPECT_NEAR(t.GridValueInterpolated(c.t, c.b), PlaneAt(c.nt, c.nb, c.t, c.b), 1e-12);
}

// The cases cover nodes, interior points, the last interval (T 7.5), each side and each corner
// outside the grid, 2x2 tables, single rows, single columns and single cells, and a 3x2 table
// smaller than the grid's full rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneTest,
    ::testing::Values(PlaneCase{4, 3, 4, 1000}, PlaneCase{4, 3, 5, 1500}, PlaneCase{4, 3, 7.5, 1500},
                      PlaneCase{4, 3, 8, 2000}, PlaneCase{4, 3, 7, 1900}, PlaneCase{4, 3, 3, 500},
                      PlaneCase{4, 3, 12, 1500}, PlaneCase{4, 3, 0, 1500}, PlaneCase{4, 3, 5, 3000},
                      PlaneCase{4, 3, 5, -700}, PlaneCase{4, 3, 20, 5000}, PlaneCase{4, 3, -4, -2000},
                      PlaneCase{4, 3, 20, -2000}, PlaneCase{4, 3, -4, 4000}, PlaneCase{2, 2, 3, 500},
                      PlaneCase{2, 2, 5, 1500}, PlaneCase{1, 3, 5, 1500}, PlaneCase{4, 1, 5, 1500},
                      PlaneCase{1, 1, 5, 1500}, PlaneCase{3, 2, 4, 1000}));

// Overwriting cell (1, 1) breaks the plane, yet T 4 and B 1000 sit exactly on that node. The
// stored 0.75 must come back bit for bit, hence EXPECT_EQ.
TEST(Table2dInterpolationTest, ANodeGivesItsError) {
  TTable2d t = Plane(4, 3);
  t.ErrTbl()[1 * TTable2d::kMaxCount + 1] = 0.75;
  EXPECT_EQ(t.GridValueInterpolated(4, 1000), 0.75);
}

// The corners return their cells. At the centre (T 6, B 5000) the result is the mean of the four
// cells, 0.25 * (0.01 - 0.5) = -0.1225.
TEST(Table2dInterpolationTest, TwoByTwoIsBilinear) {
  const TTable2d t = test::TwoByTwo();
  EXPECT_NEAR(t.GridValueInterpolated(2, 0), 0, 1e-15);
  EXPECT_NEAR(t.GridValueInterpolated(10, 10000), -0.5, 1e-15);
  EXPECT_NEAR(t.GridValueInterpolated(2, 10000), 0.01, 1e-15);
  EXPECT_NEAR(t.GridValueInterpolated(6, 5000), 0.25 * (0 + 0.01 + 0 - 0.5), 1e-15);
}

// The error i + 0.5 j equals T + 0.05 B here. The count limit reported as 41 makes T 40 and B 400
// the last nodes and puts 45 and 450 outside. The checks therefore show that no index past
// kMaxCount - 1 is read.
TEST(Table2dInterpolationTest, AFullTableIsReadInsideTheGrid) {
  TTable2d t;
  t.SetTMathCode("0");
  t.SetBMathCode("0");
  t.SetTCount(TTable2d::kMaxCount);
  t.SetBCount(TTable2d::kMaxCount);
  for (int i = 0; i < TTable2d::kMaxCount; ++i) {
    t.Tvals()[i] = i;
    t.Bvals()[i] = 10 * i;
    for (int j = 0; j < TTable2d::kMaxCount; ++j) t.ErrTbl()[i * TTable2d::kMaxCount + j] = i + 0.5 * j;
  }
  for (double tv : {39.5, 40.0, 45.0}) {
    for (double bv : {395.0, 400.0, 450.0}) EXPECT_NEAR(t.GridValueInterpolated(tv, bv), tv + 0.05 * bv, 1e-9);
  }
}

// Temperatures 1, 2 and 4 K with an error of T percent at every field: past the axis the error
// follows the last interval's line instead of turning back.
TEST(Table2dInterpolationTest, BeyondAnUnevenAxisTheErrorKeepsItsTrend) {
  // Reuses TwoByTwo's fields 0 and 10000 with a three-value temperature axis, so the error T / 100
  // is linear in raw T. The queries at 0.5, 5, 8 and 100 all fall outside that uneven axis.
  TTable2d t = test::TwoByTwo();
  t.SetTCount(3);
  const double temperatures[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    t.Tvals()[i] = temperatures[i];
    for (int j = 0; j < 2; ++j) t.ErrTbl()[i * TTable2d::kMaxCount + j] = temperatures[i] / 100;
  }
  for (const double tv : {0.5, 4.0, 5.0, 8.0, 100.0}) {
    for (const double bv : {0.0, 5000.0}) EXPECT_NEAR(t.GridValueInterpolated(tv, bv), tv / 100, 1e-12) << "T " << tv;
  }
}

// A default table reports its counts as -1. The T code "2" refusing 0 shows that T passes through
// its math function before the lookup. A field of -1 after 0 makes the B axis descend.
// Extrapolating cells of plus and minus 1e308 to B -30000 (index -3) leaves the range of double,
// and the call reports no value.
TEST(Table2dInterpolationTest, ErrorsAreReported) {
  TTable2d reset;
  EXPECT_EQ(Tbl2dError([&] { reset.GridValueInterpolated(1, 1); }),
            "Error interpolating table.  The counts must be 1 to 41 (T_Count -1, B_Count -1).");
  TTable2d t = test::TwoByTwo();
  t.SetTMathCode("2");
  EXPECT_EQ(Tbl2dError([&] { t.GridValueInterpolated(0, 1); }), "Math Function code 2 cannot take 0");
  t.SetTMathCode("9");
  EXPECT_EQ(Tbl2dError([&] { t.GridValueInterpolated(1, 1); }), "Math Function code 9 not defined");
  t = test::TwoByTwo();
  t.Bvals()[1] = -1;
  EXPECT_EQ(Tbl2dError([&] { t.GridValueInterpolated(3, 3); }),
            "Error interpolating table.  The axis values are not in ascending order.");
  t = test::TwoByTwo();
  t.ErrTbl()[0] = 1e308;
  t.ErrTbl()[1] = -1e308;
  EXPECT_EQ(Tbl2dError([&] { t.GridValueInterpolated(2, -30000); }), "Error interpolating table.  No value at T 2, B -30000.");
}

}  // namespace
}  // namespace sorbex::tables

/*
 * Checks the point table TTableXY over linear, log and reciprocal axes. It covers adding and
 * deleting points with running ranges and a capacity limit, parsing comma- or space-separated x,y
 * lists, and sorting through Validate. It also covers the two lookups: Interpret, which fits a
 * curve through neighbouring points, and LinearInterpret, which joins points straight and holds
 * the ends. Results are status codes: 0 for success, 1 for a refused input, 2 for a full table,
 * and -1 from the lookups when the table cannot be used.
 */
#include "tables/TableXY.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace sorbex::tables {
namespace {

// A repeated x returns 1 and keeps the first y. P is 1-based.
TEST(TableXYTest, AddRefusesARepeatedX) {
  TTableXY t;
  EXPECT_EQ(t.Add(1, 10), 0);
  EXPECT_EQ(t.Add(1, 20), 1);
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(t.P(1).y, 10);
}

// After point 2 (x -2, y 5) is deleted, the ranges are recomputed from (3, -1) and (1, 0), giving
// XMin 1 and YMax 0.
TEST(TableXYTest, AddKeepsTheRanges) {
  TTableXY t;
  t.Add(3, -1);
  t.Add(-2, 5);
  t.Add(1, 0);
  EXPECT_EQ(t.XMin(), -2);
  EXPECT_EQ(t.XMax(), 3);
  EXPECT_EQ(t.YMin(), -1);
  EXPECT_EQ(t.YMax(), 5);
  EXPECT_FALSE(t.Sorted());
  EXPECT_EQ(t.Delete(2), 0);
  EXPECT_EQ(t.XMin(), 1);
  EXPECT_EQ(t.YMax(), 0);
}

// A full table returns 2, which callers can tell apart from the 1 of a refused point.
TEST(TableXYTest, AddRefusesThe257thPoint) {
  TTableXY t;
  for (int i = 0; i < TTableXY::kCapacity; ++i) ASSERT_EQ(t.Add(i, i), 0);
  EXPECT_EQ(t.Add(1000, 1), 2);
  EXPECT_EQ(t.Count(), TTableXY::kCapacity);
}

struct DomainCase {
  int xType;
  int yType;
  double x;
  double y;
};

void PrintTo(const DomainCase& c, std::ostream* os) { *os << c.xType << " " << c.yType << " " << c.x << " " << c.y; }

class AxisDomainTest : public ::testing::TestWithParam<DomainCase> {};

// A log axis cannot take 0 or less (its inverse would bring back 1), a reciprocal axis cannot take
// 0, and no axis takes a value that is not finite.
TEST_P(AxisDomainTest, AddRefusesWhatTheTransformCannotTake) {
  const DomainCase& c = GetParam();
  // The constructor takes the x axis type first and the y axis type second.
  TTableXY t(c.xType, c.yType);
  EXPECT_EQ(t.Add(c.x, c.y), 1);
  EXPECT_EQ(t.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AxisDomainTest,
                         ::testing::Values(DomainCase{kAxisLog, kAxisLinear, 0, 1}, DomainCase{kAxisLog, kAxisLinear, -1, 1},
                                           DomainCase{kAxisLinear, kAxisLog, 1, 0}, DomainCase{kAxisLinear, kAxisLog, 1, -2},
                                           DomainCase{kAxisReciprocal, kAxisLinear, 0, 1},
                                           DomainCase{kAxisLinear, kAxisReciprocal, 1, 0},
                                           DomainCase{kAxisReciprocal, kAxisLinear, 4.9e-324, 1},
                                           DomainCase{kAxisLinear, kAxisLinear, NAN, 1},
                                           DomainCase{kAxisLinear, kAxisLinear, 1, INFINITY}));

struct ParseCase {
  std::string list;
  int xType;
  int result;
  int count;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << "\"" << c.list << "\" " << c.xType; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ResultAndPoints) {
  const ParseCase& c = GetParam();
  TTableXY t(c.xType, kAxisLinear);
  // The point added beforehand shows that Parse replaces the table's contents.
  t.Add(99, 99);  // replaced by the list
  EXPECT_EQ(t.Parse(c.list), c.result) << c.list;
  EXPECT_EQ(t.Count(), c.count) << c.list;
  EXPECT_FALSE(t.Sorted());
}

// Blank lists succeed with no points. A repeated x is skipped without failing. A bad token after
// the first pair, whether hex, nan, an empty field, or 0 on a log or reciprocal axis, returns 1
// and keeps the pairs read before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(ParseCase{"", kAxisLinear, 0, 0}, ParseCase{"  ", kAxisLinear, 0, 0},
                      ParseCase{"10,1e-6,300,2e-6", kAxisLinear, 0, 2}, ParseCase{"10 1e-6 300 2e-6", kAxisLinear, 0, 2},
                      ParseCase{"1,2,1,3,4,5", kAxisLinear, 0, 2},         // a repeated x is skipped
                      ParseCase{"1,2,3", kAxisLinear, 1, 0},               // odd count: nothing taken
                      ParseCase{"1,2,x,4", kAxisLinear, 1, 1},             // the first point stays
                      ParseCase{"1,2,3,nan", kAxisLinear, 1, 1}, ParseCase{"1,2,0x10,4", kAxisLinear, 1, 1},
                      ParseCase{"1,2,,4", kAxisLinear, 1, 1}, ParseCase{"1,2,0,4", kAxisLog, 1, 1},
                      ParseCase{"1,2,0,4", kAxisReciprocal, 1, 1}));

TEST(TableXYTest, ParseReportsAListPastTheCapacity) {
  std::string list;
  // Builds kCapacity + 1 pairs, and pop_back drops the trailing comma. Parse returns 1 but keeps
  // the first kCapacity points.
  for (int i = 0; i <= TTableXY::kCapacity; ++i) list += std::to_string(i) + ",1,";
  list.pop_back();
  TTableXY t;
  EXPECT_EQ(t.Parse(list), 1);
  EXPECT_EQ(t.Count(), TTableXY::kCapacity);
}

TEST(TableXYTest, ValidateSorts) {
  TTableXY t;
  t.Parse("3,30,1,10,2,20");
  EXPECT_EQ(t.Validate(), 0);
  EXPECT_TRUE(t.Sorted());
  EXPECT_EQ(t.P(1).x, 1);
  EXPECT_EQ(t.P(3).y, 30);
  // On a linear axis the transformed point TP equals the raw point.
  EXPECT_EQ(t.TP(2).x, 2);
}

TEST(TableXYTest, ValidateRefusesAReciprocalAxisThatChangesDirection) {
  TTableXY t(kAxisReciprocal, kAxisLinear);
  // In 1/x the values are -1, 1 and 0.5, which rise and then fall. Validate therefore fails, after
  // which both lookups return -1 and Interpret sets b to 0.
  ASSERT_EQ(t.Parse("-1,1,1,2,2,3"), 0);  // 1/x: -1, 1, 0.5
  EXPECT_EQ(t.Validate(), 1);
  double b = 7;
  EXPECT_EQ(t.Interpret(1.5, b), -1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(t.LinearInterpret(1.5, b), -1);
}

struct LinearCase {
  double a;
  double b;
};

void PrintTo(const LinearCase& c, std::ostream* os) { *os << c.a; }

class LinearInterpretTest : public ::testing::TestWithParam<LinearCase> {};

TEST_P(LinearInterpretTest, HoldsTheEndsAndJoinsThePoints) {
  TTableXY t;
  // Between points the result lies on the chord: 1 gives 15 and 3 gives 10. Outside the table the
  // end values hold, so -5 gives 10 and 9 gives 0.
  ASSERT_EQ(t.Parse("0,10,2,20,4,0"), 0);
  double b = -1;
  EXPECT_EQ(t.LinearInterpret(GetParam().a, b), 0);
  EXPECT_DOUBLE_EQ(b, GetParam().b);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinearInterpretTest,
                         ::testing::Values(LinearCase{-5, 10}, LinearCase{0, 10}, LinearCase{1, 15}, LinearCase{2, 20},
                                           LinearCase{3, 10}, LinearCase{4, 0}, LinearCase{9, 0}));

// An empty table returns -1. A single point returns its y at any x. Delete returns 1 for an index
// outside 1 to Count, including 0.
TEST(TableXYTest, EmptyAndSinglePointTables) {
  TTableXY t;
  double b = 5;
  EXPECT_EQ(t.Interpret(1, b), -1);
  EXPECT_EQ(t.LinearInterpret(1, b), -1);
  t.Add(3, 7);
  EXPECT_EQ(t.Interpret(100, b), 0);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(t.LinearInterpret(-100, b), 0);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(t.Delete(1), 0);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Delete(1), 1);
  EXPECT_EQ(t.Delete(0), 1);
}

// Collinear, unevenly spaced points must give the line exactly, including extrapolation from -2 to
// 10.
TEST(TableXYTest, InterpretStaysOnAStraightLine) {
  TTableXY t;
  ASSERT_EQ(t.Parse("0,1,1,3,2.5,6,3,7,7,15,8,17"), 0);
  for (double a = -2; a <= 10; a += 0.25) {
    double b = 0;
    ASSERT_EQ(t.Interpret(a, b), 0) << a;
    EXPECT_NEAR(b, 2 * a + 1, 1e-9) << a;
  }
}

// A chord would give 2.5 at 1.5, but the curve fit must give 2.25, so Interpret is exact on a
// quadratic.
TEST(TableXYTest, InterpretFollowsAQuadratic) {
  TTableXY t;
  ASSERT_EQ(t.Parse("0,0,1,1,2,4,3,9,4,16"), 0);
  for (double a : {0.5, 1.5, 2.5, 3.5}) {
    double b = 0;
    ASSERT_EQ(t.Interpret(a, b), 0);
    EXPECT_NEAR(b, a * a, 1e-9) << a;
  }
}

TEST(TableXYTest, LogarithmicYAxis) {
  TTableXY t(kAxisLinear, kAxisLog);
  // Interpolation works in log y, so halfway between 1 and 100 both lookups give 10.
  ASSERT_EQ(t.Parse("0,1,2,100"), 0);
  double b = 0;
  EXPECT_EQ(t.LinearInterpret(1, b), 0);
  EXPECT_NEAR(b, 10, 1e-12);
  EXPECT_EQ(t.Interpret(1, b), 0);
  EXPECT_NEAR(b, 10, 1e-12);
}

TEST(TableXYTest, ReciprocalXAxisInterpolates) {
  // y = 3 / x + 1 is a straight line in 1/x, whose transformed x values descend.
  TTableXY t(kAxisReciprocal, kAxisLinear);
  ASSERT_EQ(t.Parse("1,4,2,2.5,3,2,6,1.5,10,1.3"), 0);
  EXPECT_EQ(t.Validate(), 0);
  for (double a : {1.5, 2.0, 4.0, 8.0, 12.0}) {
    double b = 0;
    ASSERT_EQ(t.Interpret(a, b), 0) << a;
    EXPECT_NEAR(b, 3 / a + 1, 1e-9) << a;
    ASSERT_EQ(t.LinearInterpret(a, b), 0) << a;
    // Beyond x 10, LinearInterpret holds the last y of 1.3, so only Interpret is compared with the
    // curve there.
    if (a <= 10) {
      EXPECT_NEAR(b, 3 / a + 1, 1e-9) << a;
    }
  }
}

// Interpret refuses x values the log axis cannot take, returning 1 and zeroing b. LinearInterpret
// instead clamps them to the first point.
TEST(TableXYTest, InterpretRefusesWhatTheXAxisCannotTake) {
  TTableXY t(kAxisLog, kAxisLinear);
  ASSERT_EQ(t.Parse("1,1,2,2,4,3"), 0);
  double b = 5;
  EXPECT_EQ(t.Interpret(0, b), 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(t.Interpret(NAN, b), 1);
  EXPECT_EQ(t.LinearInterpret(0, b), 0);  // held at the first point
  EXPECT_EQ(b, 1);
}

TEST(TableXYTest, FarExtrapolationStaysFinite) {
  // A convex window: far below the table the curve never reaches x, so the chord takes over.
  TTableXY t;
  ASSERT_EQ(t.Parse("0,0,1,1,10,2"), 0);
  for (double a : {-1000.0, -50.0, 500.0, 1e6}) {
    double b = NAN;
    ASSERT_EQ(t.Interpret(a, b), 0) << a;
    EXPECT_TRUE(std::isfinite(b)) << a;
  }
  double b = 0;
  ASSERT_EQ(t.Interpret(-50, b), 0);
  EXPECT_DOUBLE_EQ(b, -50);  // on the line through the first two points
}

// In log y the values run from 0 to 300 over x 0 to 1, so x 10 reaches 3000, which overflows
// double. Interpret returns 1 and sets b to 0.
TEST(TableXYTest, AnOverflowingResultIsReported) {
  TTableXY t(kAxisLinear, kAxisLog);
  ASSERT_EQ(t.Parse("0,1,1,1e300"), 0);
  double b = 5;
  EXPECT_EQ(t.Interpret(10, b), 1);
  EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace sorbex::tables

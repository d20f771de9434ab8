/*
 * Checks the axis math functions of the table. Each code's forward transform and inverse are run
 * on value pairs, and the per-axis helpers must match the static functions for the code set on
 * their axis. Undefined codes and out-of-domain inputs must produce exact messages, and the row,
 * column and element accessors must check their bounds against the current counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Table2dTestSupport.h"
#include "tables/Table2d.h"

namespace sorbex::tables {
namespace {

using test::Tbl2dError;

// Pairs a raw value with its stored, transformed form. Both directions are tested, so every pair
// must be an exact inverse pair.
struct MathCase {
  std::string code;
  double raw;
  double stored;
};

void PrintTo(const MathCase& c, std::ostream* os) { *os << "code " << c.code << " " << c.raw; }

class MathFunctionTest : public ::testing::TestWithParam<MathCase> {};

TEST_P(MathFunctionTest, ForwardAndInverse) {
  const MathCase& c = GetParam();
  // The relative tolerance 1e-12 * (1 + |v|) serves both values near zero and larger ones such as
  // exp(2).
  EXPECT_NEAR(TTable2d::MathFunction(c.code, c.raw), c.stored, 1e-12 * (1 + std::fabs(c.stored)));
  EXPECT_NEAR(TTable2d::MathFunctionInv(c.code, c.stored), c.raw, 1e-12 * (1 + std::fabs(c.raw)));
  TTable2d t;
  t.SetTMathCode(c.code);
  t.SetBMathCode(c.code);
  // The per-axis helpers must give exactly the static result for the code set on that axis.
  EXPECT_EQ(t.TMathFunction(c.raw), TTable2d::MathFunction(c.code, c.raw));
  EXPECT_EQ(t.BMathFunctionInv(c.stored), TTable2d::MathFunctionInv(c.code, c.stored));
}

// Code "1" maps 4 to 0.25 and -0.5 to -2, so negative inputs are accepted. "2xyz" is accepted and
// maps 1 to 0 and back like code "2", so characters after the code digit do not make it undefined.
INSTANTIATE_TEST_SUITE_P(
    Codes, MathFunctionTest,
    ::testing::Values(MathCase{"0", -3.5, -3.5}, MathCase{"1", 4, 0.25}, MathCase{"1", -0.5, -2},
                      MathCase{"2", std::exp(2.0), 2}, MathCase{"3", 9, 3}, MathCase{"3", -16, -4},
                      MathCase{"4", 1000, 3}, MathCase{"5", 2, std::exp(2.0)}, MathCase{"6", 3, 9}, MathCase{"6", -2, -4},
                      MathCase{"7", 2, 100}, MathCase{"2xyz", 1, 0}));

// The inverse flag selects MathFunctionInv, and message is the exact text the E_Tbl2d must carry.
struct MathErrorCase {
  std::string code;
  bool inverse;
  double value;
  std::string message;
};

void PrintTo(const MathErrorCase& c, std::ostream* os) { *os << (c.inverse ? "inverse " : "") << "[" << c.code << "] " << c.value; }

class MathErrorTest : public ::testing::TestWithParam<MathErrorCase> {};

TEST_P(MathErrorTest, Message) {
  const MathErrorCase& c = GetParam();
  EXPECT_EQ(Tbl2dError([&] {
              if (c.inverse) {
                TTable2d::MathFunctionInv(c.code, c.value);
              } else {
                TTable2d::MathFunction(c.code, c.value);
              }
            }),
            c.message);
}

// Inverse messages start with "Inv". An empty code leaves two spaces in the text. Even the
// identity code "0" refuses NaN. Results that would overflow, such as code 5 at 1000, are refused
// in the same way as domain errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, MathErrorTest,
    ::testing::Values(MathErrorCase{"8", false, 1, "Math Function code 8 not defined"},
                      MathErrorCase{"", false, 1, "Math Function code  not defined"},
                      MathErrorCase{"x", true, 1, "Inv Math Function code x not defined"},
                      MathErrorCase{"", true, 1, "Inv Math Function code  not defined"},
                      MathErrorCase{"1", false, 0, "Math Function code 1 cannot take 0"},
                      MathErrorCase{"2", false, -1, "Math Function code 2 cannot take -1"},
                      MathErrorCase{"4", false, 0, "Math Function code 4 cannot take 0"},
                      MathErrorCase{"5", false, 1000, "Math Function code 5 cannot take 1000"},
                      MathErrorCase{"0", false, NAN, "Math Function code 0 cannot take NAN"},
                      MathErrorCase{"1", true, 0, "Inv Math Function code 1 cannot take 0"},
                      MathErrorCase{"5", true, -2, "Inv Math Function code 5 cannot take -2"},
                      MathErrorCase{"7", true, 0, "Inv Math Function code 7 cannot take 0"},
                      MathErrorCase{"4", true, 400, "Inv Math Function code 4 cannot take 400"}));

// RawTemperature converts the stored value back through the T code. With the reciprocal code "1",
// stored 0.5 reads as 2. Indices are bounded by the current counts, so row 2 of a two-row table
// and row 0 of a default table are both outside. ErrorElement names the column that fails.
TEST(Table2dRowsTest, AccessorsGiveRawValuesInsideTheTable) {
  TTable2d t = test::TwoByTwo();
  t.SetTMathCode("1");
  t.Tvals()[0] = 0.5;
  EXPECT_EQ(t.RawTemperature(0), 2);
  EXPECT_EQ(t.RawField(1), 10000);
  EXPECT_EQ(t.ErrorElement(1, 1), -0.5);
  EXPECT_EQ(Tbl2dError([&] { t.RawTemperature(2); }), "Table row 2 is outside the table");
  EXPECT_EQ(Tbl2dError([&] { t.RawField(-1); }), "Table column -1 is outside the table");
  EXPECT_EQ(Tbl2dError([&] { t.ErrorElement(0, 2); }), "Table column 2 is outside the table");
  EXPECT_EQ(Tbl2dError([&] { TTable2d().RawTemperature(0); }), "Table row 0 is outside the table");
}

}  // namespace
}  // namespace sorbex::tables

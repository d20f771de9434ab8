/*
 * Tests TTable2d's one-line table commands: building the hex and decimal forms, reading either
 * form back into the same table, the index each parse returns, and the exact error text for
 * malformed commands, bad counts, unusable header fields and values that do not fit. A command
 * holds the index, the channel, math and range codes, the T and B counts, a "#0" item and then the
 * values: the T axis, the B axis, then one error per T × B cell. For a 2 × 2 table that is 2 + 2 +
 * 4 = 8 values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Table2dTestSupport.h"
#include "tables/Table2d.h"

namespace sorbex::tables {
namespace {

using test::kTwoByTwoDecimal;
using test::kTwoByTwoHex;
using test::Tbl2dError;
using test::TwoByTwo;

void ExpectSameTable(const TTable2d& a, const TTable2d& b, double tolerance) {
  EXPECT_EQ(a.TDataChannel(), b.TDataChannel());
  EXPECT_EQ(a.BDataChannel(), b.BDataChannel());
  EXPECT_EQ(a.TMathCode(), b.TMathCode());
  EXPECT_EQ(a.BMathCode(), b.BMathCode());
  EXPECT_EQ(a.TRangeCode(), b.TRangeCode());
  EXPECT_EQ(a.BRangeCode(), b.BRangeCode());
  // ASSERT on the counts, so the loops below never index past the shorter table.
  ASSERT_EQ(a.TCount(), b.TCount());
  ASSERT_EQ(a.BCount(), b.BCount());
  // The axis tolerance scales with the value (tolerance × (1 + |v|)), so large axis values such as
  // 10000 get a matching margin, while error cells use the plain tolerance.
  for (int i = 0; i < a.TCount(); ++i) EXPECT_NEAR(a.Tvals()[i], b.Tvals()[i], tolerance * (1 + std::fabs(a.Tvals()[i])));
  for (int j = 0; j < a.BCount(); ++j) EXPECT_NEAR(a.Bvals()[j], b.Bvals()[j], tolerance * (1 + std::fabs(a.Bvals()[j])));
  for (int i = 0; i < a.TCount(); ++i) {
    for (int j = 0; j < a.BCount(); ++j) EXPECT_NEAR(a.ErrorElement(i, j), b.ErrorElement(i, j), tolerance);
  }
}

TEST(Table2dCommandTest, BuildsBothForms) {
  const TTable2d t = TwoByTwo();
  EXPECT_EQ(t.KelvraTableCommand(1), kTwoByTwoHex);
  EXPECT_EQ(t.KelvraTableCmd(1, 0), kTwoByTwoHex);
  EXPECT_EQ(t.KelvraTableCmd(1, 1), kTwoByTwoDecimal);
  // Type 2 yields a placeholder rem line, and any type past it throws.
  EXPECT_EQ(t.KelvraTableCmd(1, 2), "rem \"not coded yet\"");
  EXPECT_EQ(Tbl2dError([&] { t.KelvraTableCmd(1, 3); }), "Unknown Table Type requested for KelvraTableCmd()");
}

TEST(Table2dCommandTest, BothFormsParseBackToTheSameTable) {
  const TTable2d original = TwoByTwo();
  TTable2d fromHex;
  TTable2d fromDecimal;
  EXPECT_EQ(fromHex.LoadFromKelvraCommand(kTwoByTwoHex), 1);
  EXPECT_EQ(fromDecimal.LoadFromKelvraCommand(kTwoByTwoDecimal), 1);
  ExpectSameTable(original, fromDecimal, 0);
  // The hex form carries single precision, so it can only match the decimal form to about 1e-7.
  ExpectSameTable(original, fromHex, 1e-7);  // single precision
  ExpectSameTable(fromHex, fromDecimal, 1e-7);
  EXPECT_EQ(fromHex.KelvraTableCommand(1), kTwoByTwoHex);
  EXPECT_EQ(fromDecimal.KelvraTableCmd(1, 1), kTwoByTwoDecimal);
}

TEST(Table2dCommandTest, HexFormKeepsSinglePrecisionValues) {
  TTable2d t = TwoByTwo();
  t.Tvals()[0] = 1.1;
  t.ErrTbl()[1] = -3.3e-5;
  TTable2d back;
  // The parse returns the command's index, here 7 as it was built, not a success flag.
  ASSERT_EQ(back.LoadFromKelvraCommand(t.KelvraTableCommand(7)), 7);
  // Equality with the float-rounded value, not with 1.1, shows the hex form stores exactly single
  // precision.
  EXPECT_EQ(back.Tvals()[0], static_cast<double>(1.1f));
  EXPECT_EQ(back.ErrorElement(0, 1), static_cast<double>(-3.3e-5f));
}

struct SameTableCase {
  const char* command;
};

void PrintTo(const SameTableCase& c, std::ostream* os) { *os << c.command; }

class SeparatorsTest : public ::testing::TestWithParam<SameTableCase> {};

TEST_P(SeparatorsTest, ParsesLikeSingleCommas) {
  TTable2d t;
  ASSERT_EQ(t.LoadFromKelvraCommand(GetParam().command), 1);
  ExpectSameTable(TwoByTwo(), t, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeparatorsTest,
    ::testing::Values(SameTableCase{"$Table2D,1,1,2,0,0,0,0,2,2,#0,2,10,0,10000,0,0.01,0,-0.5;"},
                      SameTableCase{"$Table2D   1  1 2 0 0   0 0 2 2   #0 2 10 0 10000 0 0.01   0 -0.5  ;"},
                      SameTableCase{"$TABLE2D 1 , 1 ,2 0 0 0 0 2 2 #0 2 10 0 10000 0 0.01 0 -0.5; trailing words"},
                      SameTableCase{"$table2d 1 1 2 0 0 0 0 2 2 #0 2 10 0 1e4 0 1E-2 0 -.5 0.7 0.8"},
                      SameTableCase{"tbl2dhex 1 1 2 0 0 0 0 2 2 #0 400000004120000000000000461c4000000000003c23d70a00000000bf000000"}));

struct ResultCase {
  std::string command;
  int result;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.command.substr(0, 60); }

class CommandResultTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(CommandResultTest, Result) {
  TTable2d t;
  EXPECT_EQ(t.LoadFromKelvraCommand(GetParam().command), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandResultTest,
    ::testing::Values(ResultCase{"TABLE 1 2 3", -1}, ResultCase{"", -1}, ResultCase{" $Table2D 1", -1},
                      // The values are item 11: eleven items or fewer carry none.
                      ResultCase{"Tbl2dHex 1 1 2 0 0 0 0 2 2", -1}, ResultCase{"Tbl2dHex 1 1 2 0 0 0 0 2 2 #0", -1},
                      // Fewer or more values than the counts ask for.
                      ResultCase{"Tbl2dHex 1 1 2 0 0 0 0 2 2 #0 40000000412000000000000046;", -1},
                      ResultCase{"Tbl2dHex 1 1 2 0 0 0 0 1 1 #0 3F8000003F8000003F8000003F800000;", -1},
                      ResultCase{"$Table2D 1 1 2 0 0 0 0 2 2 #0", -1},
                      ResultCase{"$Table2D 1 1 2 0 0 0 0 2 2 #0 2 10 0 10000 0 0.01 0;", -1},
                      ResultCase{"$Table2D 1 1 2 0 0 0 0 1 1 #0 2 10 0.5;", 1},
                      ResultCase{"Tbl2dHex -3 a b 0 0 r s 1 1 #0 3F8000003F8000003F800000;", -3}));

struct ErrorCase {
  std::string command;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.command.substr(0, 60); }

class CommandErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CommandErrorTest, Message) {
  TTable2d t;
  EXPECT_EQ(Tbl2dError([&] { t.LoadFromKelvraCommand(GetParam().command); }), GetParam().message);
}

// Each group is eight hex digits, so HexValues(n) is n values for a hex command.
std::string HexValues(int groups) {
  std::string s;
  for (int g = 0; g < groups; ++g) s += "3F800000";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandErrorTest,
    ::testing::Values(
        ErrorCase{"TBL2DUU 1 2 3", "UU Decoding not done yet!"},
        ErrorCase{"Tbl2dHex 1 1 2 0 0 0 0 1 1 #0 3F800000GGGGGGGG3F800000;", "Opps onGGGGGGGG3F800000;"},
        ErrorCase{"Tbl2dHex 1 1 2 0 0 0 0 41 41 #0 " + HexValues(1764) + ";", "Please increase this program's storeage"},
        ErrorCase{"Tbl2dHex 1 1 2 0 0 0 0 42 1 #0 " + HexValues(85) + ";",
                  "Error in table command.  The counts must be 1 to 41 (T_Count 42, B_Count 1)."},
        ErrorCase{"Tbl2dHex 1 1 2 0 0 0 0 0 1 #0 3F800000;",
                  "Error in table command.  The counts must be 1 to 41 (T_Count 0, B_Count 1)."},
        ErrorCase{"$Table2D 1 1 2 0 0 0 0 2 -1 #0 1 2 3 4 5 6 7 8 9;",
                  "Error in table command.  The counts must be 1 to 41 (T_Count 2, B_Count -1)."},
        ErrorCase{"$Table2D 1 1 2 0 0 0 0 2 x #0 1;", "Error in table command.  Invalid count: x"},
        ErrorCase{"$Table2D one 1 2 0 0 0 0 1 1 #0 1 2 3;", "Error in table command.  Invalid table index: one"},
        ErrorCase{"$Table2D 1 1 2 0 0 0 0 1 1 #0 1 nan 3;", "Error in table command.  Invalid number: nan"},
        ErrorCase{"$Table2D 1 1 2 0 0 0 0 1 1 #0 1 0x1p3 3;", "Error in table command.  Invalid number: 0x1p3"},
        ErrorCase{"Tbl2dHex 1 1 2 0 0 0 0 1 1 #0 3F8000007FC000003F800000;", "Error in table command.  Invalid number: 7FC00000"},
        ErrorCase{"Tbl2dHex 1 1 2 0 0 0 0 1 1 #0 3F8000007F8000003F800000;", "Error in table command.  Invalid number: 7F800000"}));

TEST(Table2dCommandTest, AFullTableFitsTheDecoder) {
  TTable2d t;
  // 1763 groups is exactly 41 + 41 + 41 × 41, the largest table, and it must also rebuild to the
  // same command.
  ASSERT_EQ(t.LoadFromKelvraCommand("Tbl2dHex 4 1 2 0 0 0 0 41 41 #0 " + HexValues(1763) + ";"), 4);
  EXPECT_EQ(t.TCount(), 41);
  EXPECT_EQ(t.ErrorElement(40, 40), 1.0);
  EXPECT_EQ(t.KelvraTableCommand(4), "Tbl2dHex 4 1 2 0 0 0 0 41 41 #0 " + HexValues(1763) + ";");
}

TEST(Table2dCommandTest, ParsingClearsAnEarlierLargerTable) {
  TTable2d t;
  ASSERT_EQ(t.LoadFromKelvraCommand("Tbl2dHex 4 1 2 0 0 0 0 41 41 #0 " + HexValues(1763) + ";"), 4);
  ASSERT_EQ(t.LoadFromKelvraCommand(kTwoByTwoDecimal), 1);
  // Cells of the earlier 41 × 41 table that lie outside the new 2 × 2 extent of the flat error
  // array must read zero, as must the unused axis entries.
  EXPECT_EQ(t.ErrTbl()[2], 0);
  EXPECT_EQ(t.ErrTbl()[2 * TTable2d::kMaxCount], 0);
  EXPECT_EQ(t.Tvals()[2], 0);
}

struct FieldCase {
  std::string value;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << "[" << c.value << "]"; }

class HeaderFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Blank-separated header items: an empty field or one holding a separator would shift every
// later item when the command is read back.
TEST_P(HeaderFieldTest, AFieldThatWouldShiftItemsIsRefused) {
  TTable2d t = TwoByTwo();
  t.SetBRangeCode(GetParam().value);
  EXPECT_EQ(Tbl2dError([&] { t.KelvraTableCommand(1); }),
            "Error building table command.  The B range code \"" + GetParam().value +
                "\" is empty or holds a blank, comma, quote or semicolon.");
  // The decimal form is refused too; only its message prefix is compared.
  EXPECT_EQ(Tbl2dError([&] { t.KelvraTableCmd(1, 1); }).substr(0, 30), "Error building table command. ");
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderFieldTest,
                         ::testing::Values(FieldCase{""}, FieldCase{"a b"}, FieldCase{"a,b"}, FieldCase{"a;b"},
                                           FieldCase{"\"a"}, FieldCase{"a\tb"}));

TEST(Table2dCommandTest, AResetTableHasNoCommand) {
  TTable2d t;
  // A default-constructed table has both counts at -1, so building a command fails on the count
  // check.
  EXPECT_EQ(Tbl2dError([&] { t.KelvraTableCommand(1); }),
            "Error building table command.  The counts must be 1 to 41 (T_Count -1, B_Count -1).");
}

TEST(Table2dCommandTest, AValueOutsideSinglePrecisionIsRefused) {
  TTable2d t = TwoByTwo();
  // 1e300 is beyond single precision, and the message is expected to print it as 1E300.
  t.ErrTbl()[0] = 1e300;
  EXPECT_EQ(Tbl2dError([&] { t.KelvraTableCommand(1); }),
            "Error building table command.  The value 1E300 does not fit the table command.");
}

}  // namespace
}  // namespace sorbex::tables

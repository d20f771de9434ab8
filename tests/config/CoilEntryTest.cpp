/*
 * Tests the two value parsers for coil entries. ParseCoilEntry reads either one number or pairs of
 * temperature and value into a table, then returns the value at 300, extrapolating when the points
 * end below it. ParseTrimTable reads triplets of frequency, ratio and phase into two tables,
 * unwrapping the phase as it goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RecordingReporter.h"
#include "config/CoilEntry.h"

namespace sorbex::config {
namespace {

struct EntryCase {
  const char* name;
  const char* text;
  double value;  // NotSetValue: refused
  int points;
};

class CoilEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(CoilEntryTest, GivesTheValueAt300K) {
  const EntryCase& c = GetParam();
  RecordingReporter report;
  tables::TTableXY table;
  table.Add(1, 1);  // the entry empties the table first
  const double value = ParseCoilEntry("Tau_C1=", c.text, table, report);
  // The tolerance is 1e-18 absolute plus one part in 10^12, which covers both the tiny tau values
  // and the value 30.
  EXPECT_NEAR(value, c.value, 1e-18 + 1e-12 * std::fabs(c.value));
  EXPECT_EQ(table.Count(), c.points);
  // A refused entry returns NotSetValue, empties the table and records one level-1 status: the
  // prefix followed by the text as given.
  if (c.value == NotSetValue) {
    EXPECT_EQ(report.statuses,
              (std::vector<std::pair<int, std::string>>{{1, std::string("Invalid coil calibration entry: Tau_C1=") + c.text}}));
  } else {
    EXPECT_TRUE(report.statuses.empty());
  }
}

// In the Extrapolated case, the line through (10,1) and (20,2) is y = x/10, which gives 30 at 300.
// A single number makes a one-point table that returns that number; blanks around it are ignored.
INSTANTIATE_TEST_SUITE_P(
    Entries, CoilEntryTest,
    ::testing::Values(EntryCase{"OneNumber", "5e-6", 5e-6, 1}, EntryCase{"Pairs", "10,1e-6,300,2e-6", 2e-6, 2},
                      EntryCase{"ThreePairs", "2, 1e-6, 50, 1.5e-6, 300, 2e-6", 2e-6, 3},
                      EntryCase{"Extrapolated", "10,1,20,2", 30, 2}, EntryCase{"BlanksAround", " -3 ", -3, 1},
                      EntryCase{"NotANumber", "abc", NotSetValue, 0}, EntryCase{"Nan", "nan", NotSetValue, 0},
                      EntryCase{"OddCount", "10,1e-6,300", NotSetValue, 0},
                      EntryCase{"TrailingComma", "1e-6,", NotSetValue, 0},
                      EntryCase{"OnlyComma", ",", NotSetValue, 0},
                      EntryCase{"ItemNotANumber", "10,abc", NotSetValue, 0},
                      EntryCase{"Empty", "", NotSetValue, 0}),
    [](const auto& p) { return std::string(p.param.name); });

struct TrimCase {
  const char* name;
  const char* text;
  int result;
  std::vector<double> frequencies;
  std::vector<double> phases;
};

class TrimTableTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTableTest, UnwrapsThePhase) {
  const TrimCase& c = GetParam();
  tables::TTableXY ratio;
  tables::TTableXY phase;
  // Each triplet is frequency, ratio and phase. The ratio table's x holds the frequency and the
  // phase table's y holds the unwrapped phase.
  EXPECT_EQ(ParseTrimTable(c.text, ratio, phase), c.result);
  if (c.result != kTrimOk) return;
  ASSERT_EQ(phase.Count(), static_cast<int>(c.phases.size()));
  ASSERT_EQ(ratio.Count(), phase.Count());
  for (int i = 1; i <= phase.Count(); ++i) {
    EXPECT_DOUBLE_EQ(ratio.P(i).x, c.frequencies[static_cast<std::size_t>(i - 1)]);
    EXPECT_DOUBLE_EQ(phase.P(i).y, c.phases[static_cast<std::size_t>(i - 1)]);
  }
}

// Going from 170 to -175 is a jump of -345, so 360 is added and the second phase becomes 185;
// going from -170 to 170 gives -190. With 170, -175, -170, the third point keeps the same 360
// offset and becomes 190, not 550. A repeated frequency keeps its first triplet.
INSTANTIATE_TEST_SUITE_P(
    Tables, TrimTableTest,
    ::testing::Values(
        TrimCase{"WorkedExample", "100,1.0,170,200,1.0,-175", kTrimOk, {100, 200}, {170, 185}},
        TrimCase{"CommentAndTrailingComma", " 10, 0.5, -170 , 20,0.4,170, ; note", kTrimOk, {10, 20}, {-170, -190}},
        TrimCase{"OffsetIsReplacedNotAccumulated", "1,1,170,2,1,-175,3,1,-170", kTrimOk, {1, 2, 3}, {170, 185, 190}},
        TrimCase{"RepeatedFrequencySkipped", "1,1,10,1,2,20,2,1,30", kTrimOk, {1, 2}, {10, 30}},
        TrimCase{"Empty", "  ; only a comment", kTrimEmpty, {}, {}}, TrimCase{"OnlyComma", ",", kTrimEmpty, {}, {}},
        TrimCase{"NotTriplets", "100,1", kTrimInvalid, {}, {}},
        TrimCase{"NegativeRatio", "100,-0.1,0", kTrimInvalid, {}, {}},
        TrimCase{"NotANumber", "100,1,x", kTrimInvalid, {}, {}},
        TrimCase{"EmptyItem", "100,,0", kTrimInvalid, {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TrimTableTest, MorePointsThanATableHoldsFail) {
  std::string text;
  // This builds kCapacity + 1 triplets, one more than a table holds.
  for (int i = 0; i <= tables::TTableXY::kCapacity; ++i) text += std::to_string(i) + ",1,0,";
  tables::TTableXY ratio;
  tables::TTableXY phase;
  EXPECT_EQ(ParseTrimTable(text, ratio, phase), kTrimInvalid);
}

// Found by fuzzing: the tables validate, but the span of the frequencies overflows; looking a value
// up then fails instead of giving a value that is not a number.
TEST(TrimTableTest, ExtremeFrequenciesGiveNoValueRatherThanNan) {
  tables::TTableXY ratio;
  tables::TTableXY phase;
  ASSERT_EQ(ParseTrimTable("1e308,1,1e308,-1e308,1,-1e308", ratio, phase), kTrimOk);
  double y = 0;
  const int found = phase.Interpret(-1e308, y);
  EXPECT_TRUE(found != 0 || std::isfinite(y));
  EXPECT_TRUE(std::isfinite(y));
}

}  // namespace
}  // namespace sorbex::config

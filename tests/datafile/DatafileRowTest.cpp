// Titles, column groups and row cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "DatafileFixture.h"
#include "datafile/CsvText.h"

namespace sorbex::datafile::test {
namespace {

// Splits with the fixture's SplitCsv rather than SplitCsvCells, so the row shape is checked apart
// from the product's reader.
std::vector<std::string> Cells(const std::string& row) { return SplitCsv(row); }

struct LayoutCase {
  bool vantor;
  int harmonics;
  std::size_t columns;
  friend void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << (c.vantor ? "vantor" : "normal") << " harmonics " << c.harmonics;
  }
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// For each layout the declared total, the title line and a DC, an AC and a Locate row must all
// have the same cell count: 69 and 160 in the normal layout without and with two harmonics, 54 and
// 145 in vantor mode.
TEST_P(LayoutTest, TitlesAndRowsHaveTheSameColumnCount) {
  const auto& c = GetParam();
  RowContext context;
  context.layout = DataLayout{c.vantor, c.harmonics, 0};
  EXPECT_EQ(static_cast<std::size_t>(context.layout.TotalColumns()), c.columns);
  EXPECT_EQ(Cells(TitleLine(context.layout, {})).size(), c.columns);
  for (const auto& m : {DcPoint(1), AcPoint(1, 2), LocatePoint(3)}) {
    EXPECT_EQ(Cells(DatafileRow(m, context)).size(), c.columns);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LayoutTest,
                         ::testing::Values(LayoutCase{false, 0, 69}, LayoutCase{false, 2, 160},
                                           LayoutCase{true, 0, 54}, LayoutCase{true, 5, 145}));

// Field groups list 1-based column numbers; with three harmonics the QMap columns move to 145–160
// while 52 and 53 stay, the title at zero-based index 144 is the first QMap title, and vantor mode
// gives two group lines.
TEST(FieldGroupTest, QMapColumnsAreNumberedWhereTheyAre) {
  const auto plain = FieldGroupLines(DataLayout{false, 0, 0});
  EXPECT_TRUE(plain[2].ends_with(",52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69"));
  const auto withHarmonics = FieldGroupLines(DataLayout{false, 3, 0});
  EXPECT_EQ(withHarmonics[0], plain[0]);
  EXPECT_TRUE(withHarmonics[2].ends_with(",52,53,145,146,147,148,149,150,151,152,153,154,155,156,157,158,159,160"));
  const auto titles = Cells(TitleLine(DataLayout{false, 3, 0}, {}));
  EXPECT_EQ(titles[144], "QMap 01");
  const auto vantor = FieldGroupLines(DataLayout{true, 0, 0});
  ASSERT_EQ(vantor.size(), 2u);
  EXPECT_EQ(vantor[1], "FIELDGROUP, Diagnostic, 21,22,23,24,25,26,27,29,30,31,32,33,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54");
}

// A default-constructed measurement leaves the time cell (index 1) empty and indexes 43–45 at 255.
TEST(RowCellTest, NoHostDataGivesEmptyTimeAndStatus255) {
  dc::TVsmMeasurement m;
  const auto cells = Cells(DatafileRow(m, RowContext{}));
  EXPECT_EQ(cells[1], "");
  EXPECT_EQ(cells[43], "255");
  EXPECT_EQ(cells[44], "255");
  EXPECT_EQ(cells[45], "255");
}

// With a drive of 0 the AC moment is still written at index 4, but the susceptibility columns,
// numbered from 1 here and hence col - 1, stay empty.
TEST(RowCellTest, DriveZeroLeavesSusceptibilityEmptyButMomentsFilled) {
  const auto cells = Cells(DatafileRow(AcPoint(1, 0), RowContext{}));
  EXPECT_EQ(cells[4], "0.447213595499958");
  for (int col : {9, 10, 11, 12, 13, 14, 26, 27}) EXPECT_EQ(cells[static_cast<std::size_t>(col - 1)], "") << col;
}

// Moment, not signal volts: the titles say moment unit per oersted.
TEST(RowCellTest, XStdDevCellsHoldTheMomentsDeviationOverTheDrive) {
  // Checks both unit settings; Am2 scales by 0.001, so 0.004 emu over 2 Oe is 0.002 emu/Oe or 2e-6
  // Am2/Oe, within a relative 1e-12.
  for (int units : {0, 1}) {
    SCOPED_TRACE(units);
    RowContext context;
    context.layout = DataLayout{false, 2, units};
    const auto titles = Cells(TitleLine(context.layout, {}));
    const auto cells = Cells(DatafileRow(AcPoint(1, 2), context));
    const double unit = units == 0 ? 1 : 0.001;
    // The moment's deviation is (0.004, -0.002) emu and harmonic 2's (0.0001, 0.00005), at 2 Oe.
    const std::vector<std::pair<std::string, double>> expected = {
        {"AC X' Std. Dev. (", 0.002},
        {"AC X\" Std. Dev. (", -0.001},
        {"AC[2] X' Std. Dev. (", 0.00005},
        {"AC[2] X\" Std. Dev. (", 0.000025}};
    for (const auto& [title, value] : expected) {
      // Finds each column by title prefix because the unit in the parentheses differs, then checks
      // the whole title.
      const auto at = std::find_if(titles.begin(), titles.end(), [&](const std::string& t) { return t.starts_with(title); });
      ASSERT_NE(at, titles.end()) << title;
      EXPECT_EQ(*at, title + (units == 0 ? "emu/Oe)" : "Am2/Oe)"));
      const std::string& cell = cells[static_cast<std::size_t>(at - titles.begin())];
      ASSERT_FALSE(cell.empty()) << title;
      EXPECT_NEAR(std::stod(cell), value * unit, std::fabs(value * unit) * 1e-12) << title;
    }
  }
}

// With uuUnits 1 moments are scaled by 0.001, so -0.0025 emu becomes -2.5E-6, while the
// temperature at index 2 stays 300.25.
TEST(RowCellTest, MomentsFollowTheTitledUnit) {
  RowContext context;
  context.layout.uuUnits = 1;
  const auto cells = Cells(DatafileRow(DcPoint(1), context));
  EXPECT_EQ(cells[16], "-2.5E-6");  // -0.0025 emu
  EXPECT_EQ(cells[27], "1.2E-7");
  EXPECT_EQ(cells[2], "300.25");  // temperatures are not moments
}

// The max signal cell (index 34) stays empty when the gain or the context's signal scale is zero.
TEST(RowCellTest, MaxSignalWithGainOrScaleZeroIsEmpty) {
  auto m = DcPoint(1);
  m.fMeasureData.fGain = 0;
  EXPECT_EQ(Cells(DatafileRow(m, RowContext{}))[34], "");
  RowContext context;
  context.signalScale = 0;
  EXPECT_EQ(Cells(DatafileRow(DcPoint(1), context))[34], "");
}

// Index 19 by gain: 1 gives 100, 10 gives 10, 100 gives 1, and a gain of 5, none of these, gives
// 100.
TEST(RowCellTest, RangeByGain) {
  for (auto [gain, range] : std::vector<std::pair<double, std::string>>{{1, "100"}, {10, "10"}, {100, "1"}, {5, "100"}}) {
    auto m = DcPoint(1);
    m.fMeasureData.fGain = gain;
    EXPECT_EQ(Cells(DatafileRow(m, RowContext{}))[19], range) << gain;
  }
}

// PhaseDeg maps (-1, -1) to 225 rather than -135 and passes a NotSetValue part through;
// MotorLagDeg gives -90 for (0, -2) yet 225 for (-1, -1).
TEST(RowCellTest, PhaseAndMotorLag) {
  EXPECT_DOUBLE_EQ(PhaseDeg({-1, -1}), 225);
  EXPECT_DOUBLE_EQ(PhaseDeg({0, 0}), 0);
  EXPECT_EQ(PhaseDeg({dc::NotSetValue, 1}), dc::NotSetValue);
  EXPECT_DOUBLE_EQ(MotorLagDeg({0, 2}), 90);
  EXPECT_DOUBLE_EQ(MotorLagDeg({0, -2}), -90);
  EXPECT_DOUBLE_EQ(MotorLagDeg({-1, -1}), 225);
}

// A comma forces quoting, CR and LF become spaces so "[Data]" cannot start a line, and quotes are
// doubled; CommentRow also turns a tab into a space and rounds 12.3456 to 12.346.
TEST(RowCellTest, FreeTextNeverBreaksTheRow) {
  auto m = DcPoint(1);
  m.fMeasureResults.fComment = "a,b\r\n[Data]";
  m.fMappedFields[3] = "x\"y";
  const std::string row = DatafileRow(m, RowContext{});
  EXPECT_TRUE(row.starts_with("\"a,b  [Data]\","));
  EXPECT_EQ(row.find('\r'), std::string::npos);
  EXPECT_NE(row.find(",\"x\"\"y\","), std::string::npos);
  EXPECT_EQ(CommentRow("one\ttwo \"3\"", 12.3456), "\"one two \"\"3\"\"\",12.346");
}

// Raw rows write NotSetValue as -99999999 instead of an empty cell; the 7 passed in is the third
// cell.
TEST(RowCellTest, RawRowsWriteNotSetLiterally) {
  auto r = RawPoint(2);
  r.temperature = dc::NotSetValue;
  const std::string row = RawDatafileRow(r, 7, DataLayout{});
  EXPECT_EQ(row, ",1234.5,7,2,1,-99999999,1000,1.5,40,10,35.5,0.2,-0.01,1E-6,-99999999,0.985,-1.25,1,0.5,0.25");
}

}  // namespace
}  // namespace sorbex::datafile::test

// Reading data files back for plots: the cell split, the column titles, the choice of axes and the
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "DatafileFixture.h"
#include "datafile/CsvText.h"
#include "datafile/DatafilePlot.h"

namespace sorbex::datafile::test {
namespace {

// Each case pairs one CSV line with the cells SplitCsvCells must return, covering empty cells, a
// quoted comma, doubled quotes, a stray quote inside an unquoted cell and an unterminated quote.
struct CellSplitCase {
  const char* line;
  std::vector<std::string> cells;
};

class CellSplitTest : public ::testing::TestWithParam<CellSplitCase> {};

// The whole vector is compared, so both the cell count and each cell's text must match; an empty
// line gives one empty cell, not none.
TEST_P(CellSplitTest, SplitsAsTheWriterQuotes) { EXPECT_EQ(SplitCsvCells(GetParam().line), GetParam().cells); }

INSTANTIATE_TEST_SUITE_P(
    Lines, CellSplitTest,
    ::testing::Values(CellSplitCase{"a,b,c", {"a", "b", "c"}}, CellSplitCase{"", {""}}, CellSplitCase{",,", {"", "", ""}},
                      CellSplitCase{"\"x, y\",2", {"x, y", "2"}},
                      CellSplitCase{"\"say \"\"hi\"\"\",1", {"say \"hi\"", "1"}},
                      // A title of our own with a quote inside an unquoted cell keeps it.
                      CellSplitCase{"AC X\" (emu/Oe),z", {"AC X\" (emu/Oe)", "z"}},
                      // An unterminated quote runs to the end of the line rather than past it.
                      CellSplitCase{"\"open,1", {"open,1"}}));

// A column title and the name and unit SplitColumnTitle is expected to split it into.
struct TitleCase {
  const char* title;
  const char* name;
  const char* unit;
};

class ColumnTitleTest : public ::testing::TestWithParam<TitleCase> {};

// The unit comes only from a parenthesised part after a name: "(x)" with no name before it stays
// the whole name with an empty unit, and the doubled space before "(emu/Oe)" is not kept in the
// name.
TEST_P(ColumnTitleTest, NameAndUnit) {
  const ColumnTitle t = SplitColumnTitle(GetParam().title);
  EXPECT_EQ(t.name, GetParam().name);
  EXPECT_EQ(t.unit, GetParam().unit);
}

INSTANTIATE_TEST_SUITE_P(Titles, ColumnTitleTest,
                         ::testing::Values(TitleCase{"AC X'  (emu/Oe)", "AC X'", "emu/Oe"},
                                           TitleCase{"Temperature (K)", "Temperature", "K"},
                                           TitleCase{"Trim Phase (deg.)", "Trim Phase", "deg."},
                                           TitleCase{"Comment", "Comment", ""},
                                           TitleCase{"AC=1 DC=2 Locate=3", "AC=1 DC=2 Locate=3", ""},
                                           TitleCase{"(x)", "(x)", ""}, TitleCase{"QMap 01", "QMap 01", ""}));

// A data file path and the image path PlotImagePath should put beside it.
struct ImagePathCase {
  const char* datafile;
  const char* png;
};

class PlotImagePathTest : public ::testing::TestWithParam<ImagePathCase> {};

// A ".dat" extension in either case is swapped for ".png", any other name gets ".png" appended,
// and "/a.b/noext" shows a dot in a folder name is not taken as an extension.
TEST_P(PlotImagePathTest, BesideTheDataFile) { EXPECT_EQ(PlotImagePath(GetParam().datafile), GetParam().png); }

INSTANTIATE_TEST_SUITE_P(Names, PlotImagePathTest,
                         ::testing::Values(ImagePathCase{"/a/b/run.dat", "/a/b/run.png"},
                                           ImagePathCase{"run.DAT", "run.png"},
                                           ImagePathCase{"data.csv", "data.csv.png"},
                                           ImagePathCase{"/a.b/noext", "/a.b/noext.png"}));

// Starts from DcPoint(1) so every other cell keeps the fixture's values, and overrides only the
// field, temperature and moment that a plot reads.
dc::TVsmMeasurement DcRowAt(double field, double temperature, double moment) {
  dc::TVsmMeasurement m = DcPoint(1);
  m.fMeasureData.fField = field;
  m.fMeasureData.fTemperature = temperature;
  m.fMeasureResults.fMoment = moment;
  return m;
}

// χ′ and χ″ are the moment's parts over the drive (2 Oe).
dc::TVsmMeasurement AcRowAt(double temperature, double frequency, double chiReal, double chiImaginary) {
  dc::TVsmMeasurement m = AcPoint(1, 2);
  m.fMeasureData.fTemperature = temperature;
  m.fMeasureData.fACActualFrequency = frequency;
  // The moment is stored as χ times the drive, so χ′ = -1e-3 becomes a real moment part of -2e-3.
  m.fMeasureResults.fACMomentRI = {chiReal * 2, chiImaginary * 2};
  return m;
}

// Eleven fields going 0 → 1000 → -1000 → 1000, a loop with its return leg; the temperature drifts
// by at most 0.01 K while the moment is tanh(H/400), so the field is what varies.
std::vector<dc::TVsmMeasurement> Loop() {
  std::vector<dc::TVsmMeasurement> rows;
  for (double h : {0.0, 500.0, 1000.0, 500.0, 0.0, -500.0, -1000.0, -500.0, 0.0, 500.0, 1000.0}) {
    rows.push_back(DcRowAt(h, 300 + 0.01 * h / 1000, std::tanh(h / 400)));
  }
  return rows;
}

std::vector<dc::TVsmMeasurement> DcTemperatureSweep() {
  std::vector<dc::TVsmMeasurement> rows;
  // The field wanders by less than an oersted around its set point.
  for (int k = 0; k < 8; ++k) rows.push_back(DcRowAt(1000 + 0.4 * ((k % 2) ? 1 : -1), 10 + 40.0 * k, 1.0 / (10 + 40.0 * k)));
  return rows;
}

// Six temperatures from 5 K to 10 K, each measured at every listed frequency, so one frequency
// gives 6 rows and three give 18; χ′ drops from -1e-3 to 0 after the third temperature and χ″
// grows by 1e-5 a step.
std::vector<dc::TVsmMeasurement> AcTemperatureSweep(std::vector<double> frequencies) {
  std::vector<dc::TVsmMeasurement> rows;
  for (int k = 0; k < 6; ++k) {
    for (double f : frequencies) rows.push_back(AcRowAt(5 + k, f, k < 3 ? -1e-3 : 0, 1e-5 * k));
  }
  return rows;
}

// Four frequencies a decade apart at nearly one temperature: 4.2 K at 10 and 100 Hz and 4.21 K
// above, so the frequency is what varies.
std::vector<dc::TVsmMeasurement> AcFrequencySweep() {
  std::vector<dc::TVsmMeasurement> rows;
  for (double f : {10.0, 100.0, 1000.0, 10000.0}) rows.push_back(AcRowAt(4.2 + (f > 100 ? 0.01 : 0), f, -1e-3, 2e-5));
  return rows;
}

// One expected plot panel; points is checked against every series in it, so all series of a panel
// must have that length.
struct ExpectedPanel {
  PlotAxis axis;
  std::string xLabel;
  std::string yLabel;
  std::vector<std::string> series;
  std::size_t points;  // in each series
};

// PrintTo prints only the name, so gtest names a failing case without dumping its rows.
struct PlotCase {
  const char* name;
  std::vector<dc::TVsmMeasurement> rows;
  DataLayout layout;
  std::vector<ExpectedPanel> panels;
  friend void PrintTo(const PlotCase& c, std::ostream* os) { *os << c.name; }
};

// Takes a by value so it appends to its own copy and leaves the caller's vectors as they are.
std::vector<dc::TVsmMeasurement> Join(std::vector<dc::TVsmMeasurement> a, const std::vector<dc::TVsmMeasurement>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A loop gives one Moment series of 11 points on the field axis; a one-frequency AC temperature
// sweep gives χ′ and χ″ series of 6 points each.
const ExpectedPanel kLoopPanel{PlotAxis::Field, "Magnetic Field (Oe)", "Moment (emu)", {"Moment"}, 11};
const ExpectedPanel kAcTemperaturePanel{PlotAxis::Temperature, "Temperature (K)", "χ (emu/Oe)", {"χ′", "χ″"}, 6};

class DatafilePlotTest : public DatafileFixture, public ::testing::WithParamInterface<PlotCase> {
 protected:
  // Writes a real file through the service so the reader is tested on what the writer produces;
  // the header settings are set before CreateDatafile so the header and title line follow the
  // layout, and each row goes with an empty name to the file just created.
  std::string WriteRows(const std::string& name, const std::vector<dc::TVsmMeasurement>& rows, DataLayout layout) {
    service_.SetHeaderSettings(TestHeader(layout.vantorMode, layout.harmonics, layout.uuUnits));
    EXPECT_EQ(service_.CreateDatafile(Path(name), "Sample run", TestSample()), 0);
    RowContext context;
    context.layout = layout;
    for (const auto& m : rows) {
      std::string message;
      EXPECT_EQ(service_.AppendToDatafile(0, "", DatafileRow(m, context), message), 0) << message;
    }
    return Path(name);
  }
};

// Each case checks the panel count, each panel's axis and labels, its series names in order and
// the point count of every series.
TEST_P(DatafilePlotTest, ChoosesTheAxesFromWhatVaries) {
  const PlotCase& c = GetParam();
  const PlotResult result = LoadDatafilePlot(WriteRows("run.dat", c.rows, c.layout));
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.plot.title, "Sample run");
  ASSERT_EQ(result.plot.panels.size(), c.panels.size());
  for (std::size_t p = 0; p < c.panels.size(); ++p) {
    // Tags any failure below with the panel index.
    SCOPED_TRACE(p);
    const PlotPanel& panel = result.plot.panels[p];
    const ExpectedPanel& expected = c.panels[p];
    EXPECT_EQ(panel.axis, expected.axis);
    EXPECT_EQ(panel.xLabel, expected.xLabel);
    EXPECT_EQ(panel.yLabel, expected.yLabel);
    std::vector<std::string> names;
    for (const PlotSeries& s : panel.series) {
      names.push_back(s.name);
      EXPECT_EQ(s.points.size(), expected.points) << s.name;
    }
    EXPECT_EQ(names, expected.series);
  }
}

// The axis follows what varies: field for a loop despite a small temperature drift, temperature
// when the field only jitters, frequency for the AC frequency sweep; several frequencies give one
// χ′ and one χ″ series each, a file with DC and AC rows gets one panel of each, and uuUnits 1
// labels the moment in Am2.
INSTANTIATE_TEST_SUITE_P(
    Files, DatafilePlotTest,
    ::testing::Values(
        PlotCase{"HysteresisLoop", Loop(), {}, {kLoopPanel}},
        PlotCase{"LoopInAm2", Loop(), DataLayout{false, 0, 1}, {{PlotAxis::Field, "Magnetic Field (Oe)", "Moment (Am2)", {"Moment"}, 11}}},
        PlotCase{"LoopWithHarmonicColumns", Loop(), DataLayout{false, 3, 0}, {kLoopPanel}},
        PlotCase{"FieldNoiseUnderATemperatureSweep", DcTemperatureSweep(), {},
                 {{PlotAxis::Temperature, "Temperature (K)", "Moment (emu)", {"Moment"}, 8}}},
        PlotCase{"OneDcPoint", {DcRowAt(100, 300, 1e-3)}, {}, {{PlotAxis::Field, "Magnetic Field (Oe)", "Moment (emu)", {"Moment"}, 1}}},
        PlotCase{"AcTemperatureSweep", AcTemperatureSweep({1000}), {}, {kAcTemperaturePanel}},
        PlotCase{"AcTemperatureSweepAtThreeFrequencies", AcTemperatureSweep({10, 100, 1000}), {},
                 {{PlotAxis::Temperature, "Temperature (K)", "χ (emu/Oe)",
                   {"χ′ 10 Hz", "χ″ 10 Hz", "χ′ 100 Hz", "χ″ 100 Hz", "χ′ 1000 Hz", "χ″ 1000 Hz"}, 6}}},
        PlotCase{"AFailedAcPointIsNoFrequencyOfItsOwn", Join(AcTemperatureSweep({1000}), {[] {
                   // A failed point at 7 K and 0 Hz must neither add a "0 Hz" series nor a seventh
                   // point, so the expected panel is the one-frequency panel.
                   auto m = AcRowAt(7, 0, 0, 0);
                   m.fMeasureData.fValid = false;
                   return m;
                 }()}),
                 {},
                 {kAcTemperaturePanel}},
        PlotCase{"AcFrequencySweep", AcFrequencySweep(), {},
                 {{PlotAxis::Frequency, "Frequency (Hz)", "χ (emu/Oe)", {"χ′", "χ″"}, 4}}},
        // The AC-only layout has no kind column: its rows are AC rows.
        PlotCase{"AcOnlyLayout", AcTemperatureSweep({1000}), DataLayout{true, 0, 0}, {kAcTemperaturePanel}},
        PlotCase{"DcAndAcRowsInOneFile", Join(Loop(), AcTemperatureSweep({1000})), {}, {kLoopPanel, kAcTemperaturePanel}},
        // Centring rows and rows of a failed point carry no moment to draw.
        PlotCase{"LocateAndInvalidRowsAreLeftOut",
                 Join(Join({LocatePoint(30)}, Loop()), {[] {
                        // An invalid DC point at zero field would be a twelfth point on the loop
                        // if it were drawn.
                        auto m = DcRowAt(0, 300, 1);
                        m.fMeasureData.fValid = false;
                        return m;
                      }()}),
                 {},
                 {kLoopPanel}}),
    [](const ::testing::TestParamInfo<PlotCase>& tested) { return std::string(tested.param.name); });

// Points stay in file order, not sorted by field: index 2 is the first 1000 Oe, 6 the -1000 Oe
// turn and 10 the return to 1000 Oe; y at index 2 is tanh(1000/400) = tanh(2.5) read back from the
// file's text.
TEST_F(DatafilePlotTest, PointsKeepTheirValuesAndTheLoopItsOrder) {
  const PlotResult result = LoadDatafilePlot(WriteRows("loop.dat", Loop(), {}));
  ASSERT_TRUE(result.ok) << result.message;
  const auto& points = result.plot.panels.at(0).series.at(0).points;
  ASSERT_EQ(points.size(), 11u);
  EXPECT_EQ(points[2].x, 1000);
  EXPECT_DOUBLE_EQ(points[2].y, std::tanh(2.5));
  EXPECT_EQ(points[6].x, -1000);  // the way down comes before the way back up
  EXPECT_EQ(points[10].x, 1000);
}

TEST_F(DatafilePlotTest, ATitleLessFileIsCalledByItsName) {
  // A hand-written file with only a [Data] section has no TITLE line, so the title falls back to
  // the file name without its folder.
  WriteText(Path("bare.dat"), "[Data]\nComment,Magnetic Field (Oe),DC Moment (emu),AC=1 DC=2 Locate=3\n,10,0.5,2\n");
  const PlotResult result = LoadDatafilePlot(Path("bare.dat"));
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.plot.title, "bare.dat");
}

TEST_F(DatafilePlotTest, AColumnTheFileLacksDrawsNoEmptyCurve) {
  // Only the χ′ column exists, so the panel holds a χ′ series alone and no empty χ″ one; the file
  // has no kind column and its rows are still drawn.
  WriteText(Path("real.dat"), "[Data]\nTemperature (K),AC X'  (emu/Oe)\n5,-1e-3\n6,-2e-4\n");
  const PlotResult result = LoadDatafilePlot(Path("real.dat"));
  ASSERT_TRUE(result.ok) << result.message;
  ASSERT_EQ(result.plot.panels.size(), 1u);
  ASSERT_EQ(result.plot.panels[0].series.size(), 1u);
  EXPECT_EQ(result.plot.panels[0].series[0].name, "χ′");
  EXPECT_EQ(result.plot.panels[0].series[0].points.size(), 2u);
}

// message is the text expected after the path in the refusal.
struct RefusalCase {
  const char* name;
  const char* content;  // nullptr: the file is written by the product with no rows
  const char* message;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class PlotRefusalTest : public DatafileFixture, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal leaves ok false and no panels, and its message starts with the full path.
TEST_P(PlotRefusalTest, SaysWhyThereIsNoPlot) {
  const RefusalCase& c = GetParam();
  const std::string path = Path("file.dat");
  // A null content has the service write a header-only file, the empty file the product itself
  // makes.
  if (c.content == nullptr) {
    ASSERT_EQ(service_.CreateDatafile(path, "Empty", TestSample()), 0);
  } else {
    WriteText(path, c.content);
  }
  const PlotResult result = LoadDatafilePlot(path);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.plot.panels.empty());
  EXPECT_EQ(result.message, path + c.message);
}

// Refused: a header-only file, columns with no moment-and-axis pair, a moment with no axis, no
// [Data] line, [Data] with no title line, only comment and Locate (3) rows, and rows whose cells
// are not finite set numbers, including "0x10".
INSTANTIATE_TEST_SUITE_P(
    Files, PlotRefusalTest,
    ::testing::Values(
        RefusalCase{"NoRows", nullptr, " has no rows to plot"},
        RefusalCase{"UnknownColumns", "[Header]\nTITLE,x\n[Data]\nTime,Voltage (V)\n1,2\n",
                    " has no columns to plot: it needs \"DC Moment\" with \"Magnetic Field\" or \"Temperature\", or "
                    "\"AC X'\" and \"AC X\"\" with \"Temperature\" or \"AC Frequency\""},
        RefusalCase{"MomentWithoutAnAxis", "[Data]\nDC Moment (emu)\n1\n", " has no columns to plot: it needs \"DC Moment\" with \"Magnetic Field\" or \"Temperature\", or "
                    "\"AC X'\" and \"AC X\"\" with \"Temperature\" or \"AC Frequency\""},
        RefusalCase{"NoDataSection", "time,moment\n1,2\n", " is not a data file: it has no [Data] section with column titles"},
        RefusalCase{"NoTitleLine", "[Header]\n[Data]\n", " is not a data file: it has no [Data] section with column titles"},
        RefusalCase{"OnlyCommentAndLocateRows",
                    "[Data]\nComment,Temperature (K),Magnetic Field (Oe),DC Moment (emu),AC=1 DC=2 Locate=3\n\"note\",1\n,300,0,,3\n",
                    " has no DC or AC measurement rows with values to plot"},
        // Cells that are not numbers (or are the unset marker, infinite or NaN) draw nothing.
        RefusalCase{"CellsThatAreNotNumbers",
                    "[Data]\nComment,Temperature (K),Magnetic Field (Oe),DC Moment (emu),AC=1 DC=2 Locate=3\n"
                    ",300,abc,1,2\n,300,10,-99999999,2\n,300,inf,1,2\n,300,10,nan,2\n,300,0x10,1,2\n",
                    " has no DC or AC measurement rows with values to plot"}),
    [](const ::testing::TestParamInfo<RefusalCase>& tested) { return std::string(tested.param.name); });

// Read failures carry the path: the system's text for a missing file and a plain sentence for a
// directory.
TEST_F(DatafileFixture, UnreadableFilesAreRefusedWithTheirReason) {
  EXPECT_EQ(LoadDatafilePlot(Path("missing.dat")).message, Path("missing.dat") + ": No such file or directory");
  EXPECT_EQ(LoadDatafilePlot(dir_.string()).message, dir_.string() + " is not a regular file");
}

// WrittenDatafiles lists files in the order they got their first row, with one count per row that
// reached them: a.dat gets rows 1, 2 and 4 for 3 and b.dat gets 1, while c.dat never gets a row
// and is not listed.
TEST_F(DatafileFixture, TheServiceCountsTheRowsOfEachFileItWrote) {
  ASSERT_EQ(service_.CreateDatafile(Path("a.dat"), "A", TestSample()), 0);
  std::string message;
  ASSERT_EQ(service_.AppendToDatafile(0, "", DatafileRow(DcPoint(1), RowContext{}), message), 0);
  ASSERT_EQ(service_.AppendToDatafile(0, "", DatafileRow(DcPoint(2), RowContext{}), message), 0);
  ASSERT_EQ(service_.CreateDatafile(Path("b.dat"), "B", TestSample()), 0);
  ASSERT_EQ(service_.AppendToDatafile(0, "", DatafileRow(AcPoint(1, 2), RowContext{}), message), 0);
  // A created file without rows is not listed; a row that did not go anywhere is not counted.
  ASSERT_EQ(service_.CreateDatafile(Path("c.dat"), "C", TestSample()), 0);
  std::filesystem::remove(Path("c.dat"));
  EXPECT_NE(service_.AppendToDatafile(0, "", DatafileRow(DcPoint(3), RowContext{}), message), 0);
  // Naming a.dat sends the row there although c.dat was the current file.
  ASSERT_EQ(service_.AppendToDatafile(0, Path("a.dat"), DatafileRow(DcPoint(4), RowContext{}), message), 0);
  const std::vector<WrittenDatafile> written = service_.WrittenDatafiles();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].path, Path("a.dat"));
  EXPECT_EQ(written[0].rows, 3u);
  EXPECT_EQ(written[1].path, Path("b.dat"));
  EXPECT_EQ(written[1].rows, 1u);
}

}  // namespace
}  // namespace sorbex::datafile::test

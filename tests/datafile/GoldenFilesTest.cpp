// The files the service writes, byte for byte, and as pandas reads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <algorithm>

#include "DatafileFixture.h"
#include "datafile/CsvText.h"

namespace sorbex::datafile::test {
namespace {

// The comment holds both a comma and double quotes. The golden files therefore show how a comment
// field is quoted, and the pandas test checks that it reads back unchanged.
const std::string kComment = "He said \"hi\", then left";

class GoldenFilesTest : public DatafileFixture {
 protected:
  // Channel 1's title contains a comma and channel 2 is a STR channel. In the DC pandas case these
  // two titles replace "QMap 01" and "QMap 02", and "Label" is read as non-numeric.
  void LoadInteractiveMap() {
    WriteText(Path("run.qmap"),
              "; channels\r\nCHANNEL1=5,$6001,1,FLT,Temp, coil\r\nCHANNEL2=5,$6002,0,STR,Label\r\n");
    maps_.SetFile(kInteractiveMap, Path("run.qmap"));
    ASSERT_EQ(maps_.LoadDataMap(kInteractiveMap, {}), 0);
  }
  // ASSERT in a void helper ends only this helper; the service's message is printed if the append
  // fails.
  void Append(const std::string& row, int map = kInteractiveMap) {
    std::string message;
    ASSERT_EQ(service_.AppendToDatafile(map, "", row, message), 0) << message;
  }
  // Fixed scale, center and motor temperatures keep every run's numbers identical, which the
  // byte-for-byte golden comparison needs.
  RowContext Context(const HeaderSettings& h) const {
    RowContext c;
    c.layout = h.layout;
    c.signalScale = 25;
    c.sampleCenter = 35.25;
    c.motorHeatsinkTemp = 31.5;
    c.motorBoardTemp = 28;
    return c;
  }

  // The clock is advanced by fixed amounts before creation and before the rows, so the time stamps
  // match dc.dat. Five rows are appended: a mapped point, a locate point, a comment, a failed
  // point and a plain point. This gives the 5 rows the pandas case expects.
  std::string WriteDc() {
    LoadInteractiveMap();
    const HeaderSettings h = TestHeader(false, 0, 0);
    service_.SetHeaderSettings(h);
    platform_.clock().Advance(1500);
    EXPECT_EQ(service_.CreateDatafile("dc.dat", "DC run, \"first\"", TestSample()), 0);
    platform_.clock().Advance(250);
    auto first = DcPoint(1);
    first.fMappedFields[0] = "1.5";
    // A comma inside single quotes checks how a mapped value containing the separator is written.
    first.fMappedFields[1] = "'a,b'";
    first.fMeasureResults.fComment = "sample offset = 1.5 mm";
    Append(DatafileRow(first, Context(h)));
    Append(DatafileRow(LocatePoint(35.25), Context(h)));
    Append(CommentRow(kComment, platform_.clock().Seconds()));
    auto failed = DcPoint(2);
    // Marking the data invalid shows how a failed point is written.
    failed.fMeasureData.fValid = false;
    Append(DatafileRow(failed, Context(h)));
    Append(DatafileRow(DcPoint(3), Context(h)));
    return Path("dc.dat");
  }
  // This header gives ac.dat the harmonic columns and Am2 units expected in the pandas case. No
  // map is loaded here, so all 16 QMap titles stay generic.
  std::string WriteAc() {
    const HeaderSettings h = TestHeader(false, 3, 1);
    service_.SetHeaderSettings(h);
    EXPECT_EQ(service_.CreateDatafile("ac.dat", "AC run", TestSample()), 0);
    Append(DatafileRow(AcPoint(1, 2), Context(h)));
    Append(DatafileRow(AcPoint(2, 0), Context(h)));
    auto failed = AcPoint(3, 2);
    failed.fMeasureData.fValid = false;
    // The failed point also carries a null status of -9999, so that value's column is exercised.
    failed.fMeasureData.fNullStatus = -9999;
    Append(DatafileRow(failed, Context(h)));
    Append(CommentRow(kComment, 2.5));
    return Path("ac.dat");
  }
  // The first header argument set to true gives the Vantor title set. A comment row sits between
  // two points, making 3 rows.
  std::string WriteVantor() {
    const HeaderSettings h = TestHeader(true, 0, 0);
    service_.SetHeaderSettings(h);
    EXPECT_EQ(service_.CreateDatafile("vantor.dat", "Dilution AC", TestSample()), 0);
    Append(DatafileRow(AcPoint(1, 0.5), Context(h)));
    Append(CommentRow(kComment, 7));
    Append(DatafileRow(AcPoint(2, 0.5), Context(h)));
    return Path("vantor.dat");
  }
  // Once raw recording is on, raw rows go to run.raw beside run.dat. Each row takes its measure
  // number from NextRawMeasureNumber.
  std::string WriteRaw() {
    const HeaderSettings h = TestHeader(false, 3, 0);
    service_.SetHeaderSettings(h);
    service_.SetRawRecording(1, true);
    EXPECT_EQ(service_.CreateDatafile("run.dat", "With raw", TestSample()), 0);
    service_.AppendToRawDatafile("run.dat", RawDatafileRow(RawPoint(1), service_.NextRawMeasureNumber(), h.layout));
    service_.AppendToRawDatafile("run.dat", RawDatafileRow(RawPoint(2), service_.NextRawMeasureNumber(), h.layout));
    return Path("run.raw");
  }
  // Any name other than the first three falls through to the raw scenario.
  std::string Write(const std::string& golden) {
    if (golden == "dc.dat") return WriteDc();
    if (golden == "ac.dat") return WriteAc();
    if (golden == "vantor.dat") return WriteVantor();
    return WriteRaw();
  }
};

TEST_F(GoldenFilesTest, DcFile) { ExpectMatchesGolden(WriteDc(), "dc.dat"); }
TEST_F(GoldenFilesTest, AcFileWithHarmonicsInAm2) { ExpectMatchesGolden(WriteAc(), "ac.dat"); }
TEST_F(GoldenFilesTest, VantorFile) { ExpectMatchesGolden(WriteVantor(), "vantor.dat"); }
TEST_F(GoldenFilesTest, RawFile) { ExpectMatchesGolden(WriteRaw(), "run.raw"); }

// ---- pandas ----

// The titles written out here, not taken from the product, so that a title the product gets
// wrong shows. "{M}" is the moment unit, "{S}" the susceptibility unit.
struct FixedTitle {
  // Title text with "{M}" and "{S}" left for WithUnits to fill in.
  const char* text;
  // True for titles that ExpectedTitles drops from a Vantor file.
  bool normalOnly;
};
// The order matters because ExpectedTitles keeps it and the result is compared with pandas' column
// order. There are 53 titles, 15 of them normal-only.
constexpr FixedTitle kFixedTitles[] = {
    {"Comment", false}, {"Time Stamp (sec)", false}, {"Temperature (K)", false}, {"Magnetic Field (Oe)", false},
    {"AC Moment ({M})", false}, {"AC Std. Dev. ({M})", false}, {"AC Phase (deg)", false},
    {"AC Phase Std. Dev. (deg)", false}, {"AC Suscept. ({S})", false}, {"AC Suscept. Std. Dev. ({S})", false},
    {"AC X'  ({S})", false}, {"AC X\" ({S})", false}, {"AC X' Std. Dev. ({S})", false},
    {"AC X\" Std. Dev. ({S})", false}, {"AC Drive (Oe)", false}, {"AC Frequency (Hz)", false},
    {"DC Moment ({M})", true}, {"DC Std. Err. ({M})", true}, {"DC Quad. Moment ({M})", true},
    {"Range (mV)", false}, {"AC=1 DC=2 Locate=3", true}, {"Measure Type", true}, {"Measure Count", false},
    {"Measure Time (sec)", false}, {"Measure Number", false}, {"AC X' Raw ({S})", false},
    {"AC X\" Raw ({S})", false}, {"DC M. Raw' ({M})", true}, {"DC M. Raw\" ({M})", true},
    {"Coil InPhase (V)", false}, {"Coil Quadrature (V)", false}, {"Null Status", false}, {"Trim Ratio", false},
    {"Trim Phase (deg.)", false}, {"Max. Signal (mV)", false}, {"Motor Frequency (Hz)", true},
    {"Motor Ampl. (mm)", true}, {"System Temp. (K)", false}, {"Min. Temperature (K)", false},
    {"Max. Temperature (K)", false}, {"Min. Field (Oe)", false}, {"Max. Field (Oe)", false},
    {"Pressure (Torr)", false}, {"Temp. Status (code)", false}, {"Field Status (code)", false},
    {"Chamber Status (code)", false}, {"Measure Status (code)", false}, {"Center Position (mm)", true},
    {"Transport Action", true}, {"Motor Lag (deg)", true}, {"Motor Current (amps)", true},
    {"Motor Heatsink Temp. (C)", true}, {"Motor Board Temp. (C)", true}};
// Each of the ten titles is repeated for harmonics 2 to 10, with an "AC[k] " prefix.
constexpr const char* kHarmonicTitles[] = {"Moment ({M})",     "Std. Dev. ({M})",        "Phase (deg)",
                                           "Phase Std. Dev. (deg)", "Suscept. ({S})",    "Suscept. Std. Dev. ({S})",
                                           "X' ({S})",          "X\" ({S})",             "X' Std. Dev. ({S})",
                                           "X\" Std. Dev. ({S})"};

// Replaces the first "{M}" with the moment unit and the first "{S}" with the moment unit plus
// "/Oe". For example, "AC Suscept. ({S})" with "emu" becomes "AC Suscept. (emu/Oe)".
std::string WithUnits(std::string title, const std::string& moment) {
  for (const auto& [mark, unit] : {std::pair<std::string, std::string>{"{M}", moment}, {"{S}", moment + "/Oe"}}) {
    if (const auto at = title.find(mark); at != std::string::npos) title.replace(at, mark.size(), unit);
  }
  return title;
}

// Worked counts: a normal file has 53 + 16 = 69 columns. Vantor has 38 + 16 = 54. With harmonics
// it is 53 + 1 + 9×10 + 16 = 160. In a Vantor file, "System Temp. (K)" becomes "Block Temp. (K)".
std::vector<std::string> ExpectedTitles(bool vantor, bool harmonics, const std::string& moment,
                                        const std::vector<std::string>& namedChannels = {}) {
  std::vector<std::string> titles;
  for (const FixedTitle& t : kFixedTitles) {
    if (vantor && t.normalOnly) continue;
    titles.push_back(vantor && std::string(t.text) == "System Temp. (K)" ? "Block Temp. (K)" : WithUnits(t.text, moment));
  }
  if (harmonics) {
    titles.push_back("Harmonic");
    for (int k = 2; k <= 10; ++k) {
      for (const char* t : kHarmonicTitles) titles.push_back("AC[" + std::to_string(k) + "] " + WithUnits(t, moment));
    }
  }
  // Sixteen QMap columns, "QMap 01" to "QMap 16". Named channels replace the leading ones in
  // order.
  for (std::size_t c = 0; c < 16; ++c) {
    char qmap[16];
    std::snprintf(qmap, sizeof qmap, "QMap %02zu", c + 1);
    titles.push_back(c < namedChannels.size() ? namedChannels[c] : qmap);
  }
  return titles;
}

// 21 fixed titles plus a Vin/Vquad pair for each of harmonics 2 to 10, giving 39.
std::vector<std::string> ExpectedRawTitles() {
  std::vector<std::string> titles = {"Comment", "Time (sec)", "Measure No.", "Measure Type", "Point Type",
                                     "Temperature (K)", "Field (Oe)", "Drive (Oe or mm)", "Frequency (Hz)", "Gain",
                                     "Position (mm)", "Ch1_inPhase (V)", "Ch1_quadrature (V)", "Ch2_inPhase (V)",
                                     "Ch2_quadrature (V)", "Trim ratio", "Trim phase (deg)", "Null Status",
                                     "Ch1_maxSignal (V)", "Ch2_maxSignal (V)", "Harmonics"};
  for (int k = 2; k <= 10; ++k) {
    titles.push_back("Vin[" + std::to_string(k) + "] (V)");
    titles.push_back("Vquad[" + std::to_string(k) + "] (V)");
  }
  return titles;
}

// The defaults of -1 and empty make a script that prints nothing, or never starts, fail the count
// checks instead of passing.
struct PandasView {
  int columns = -1;
  int rows = -1;
  std::vector<std::string> titles;
  std::set<std::string> nonNumeric;
  std::vector<std::string> comments;
};

// Lets the suite skip, rather than fail, on a machine without pandas.
bool PandasAvailable() { return std::system("/usr/bin/python3 -c 'import pandas' >/dev/null 2>&1") == 0; }

// Paths are single-quoted for the shell, and stderr is merged into stdout so Python errors reach
// the parser. Each expected line is a key, a tab and a value.
PandasView ReadWithPandas(const std::string& path) {
  PandasView view;
  const std::string command = "/usr/bin/python3 '" + std::string(SORBEX_DATAFILE_TEST_DIR) + "/read_with_pandas.py' '" +
                              path + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return view;
  std::string out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  for (const std::string& line : SplitLines(out)) {
    const std::size_t tab = line.find('\t');
    // A line with no tab, such as part of a traceback, is reported as a failure with its text, and
    // parsing goes on.
    if (tab == std::string::npos) {
      ADD_FAILURE() << "pandas: " << line;
      continue;
    }
    const std::string key = line.substr(0, tab);
    const std::string value = line.substr(tab + 1);
    // Unknown keys are ignored, and a repeated COLUMNS or ROWS keeps the last value. std::stoi
    // throws if the value is not a number.
    if (key == "COLUMNS") view.columns = std::stoi(value);
    if (key == "ROWS") view.rows = std::stoi(value);
    if (key == "TITLE") view.titles.push_back(value);
    if (key == "NONNUMERIC") view.nonNumeric.insert(value);
    if (key == "COMMENT") view.comments.push_back(value);
  }
  return view;
}

struct PandasCase {
  std::string golden;
  std::vector<std::string> titles;
  int rows;
  std::set<std::string> nonNumeric;
  bool hasComment;
  // gtest prints a case by its golden name instead of dumping every field.
  friend void PrintTo(const PandasCase& c, std::ostream* os) { *os << c.golden; }
};

class PandasReadTest : public GoldenFilesTest, public ::testing::WithParamInterface<PandasCase> {};

TEST_P(PandasReadTest, GoldenAndFreshFilesReadAsTables) {
  if (!PandasAvailable()) GTEST_SKIP() << "/usr/bin/python3 cannot import pandas";
  const PandasCase& c = GetParam();
  // The fresh file: the same scenario run now.
  const std::string fresh = Write(c.golden);
  // Both the checked-in golden and a file written now must read the same way, so drift in either
  // one fails. SCOPED_TRACE labels each failure with its path.
  for (const std::string& path : {GoldenPath(c.golden), fresh}) {
    SCOPED_TRACE(path);
    const PandasView view = ReadWithPandas(path);
    EXPECT_EQ(view.columns, static_cast<int>(c.titles.size()));
    EXPECT_EQ(view.rows, c.rows);
    EXPECT_EQ(view.titles, c.titles);
    EXPECT_EQ(view.nonNumeric, c.nonNumeric);
    // The comment must come back verbatim, with its comma and quotes unescaped.
    if (c.hasComment) {
      EXPECT_NE(std::find(view.comments.begin(), view.comments.end(), kComment), view.comments.end());
    }
  }
}

// The row counts match the rows each scenario appends. Comment is non-numeric in every data file
// but not in the raw file, and the DC file adds the STR channel "Label".
INSTANTIATE_TEST_SUITE_P(
    Goldens, PandasReadTest,
    ::testing::Values(
        PandasCase{"dc.dat", ExpectedTitles(false, false, "emu", {"Temp, coil", "Label"}), 5, {"Comment", "Label"}, true},
        PandasCase{"ac.dat", ExpectedTitles(false, true, "Am2"), 4, {"Comment"}, true},
        PandasCase{"vantor.dat", ExpectedTitles(true, false, "emu"), 3, {"Comment"}, true},
        PandasCase{"run.raw", ExpectedRawTitles(), 2, {}, false}),
    [](const auto& p) {
      // gtest parameter names allow only letters, digits and underscores, so "dc.dat" becomes
      // "dc_dat".
      std::string n = p.param.golden;
      for (char& ch : n) {
        if (ch == '.') ch = '_';
      }
      return n;
    });

}  // namespace
}  // namespace sorbex::datafile::test

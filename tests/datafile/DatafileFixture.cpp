/*
 * Provides shared support for the datafile tests: whole-file byte reads and writes, a reference
 * CSV splitter, golden-file comparison, and builders for header settings, a sample and DC, AC,
 * locate and raw points. The builders use fixed values, so rows come out the same on every run.
 * The fixture gives each test its own folder, named by suite, test and process id, and points the
 * service's folders there. It installs the test header and sample and routes the trace, status and
 * change hooks into members the tests inspect. The destructor removes the folder.
 */
#include "DatafileFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "datafile/CsvText.h"

namespace sorbex::datafile::test {

// Reads in binary mode so CRLF comes back exactly as written. A file that cannot be opened yields
// an empty string, which ExpectMatchesGolden reports as a missing golden.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// trunc replaces any earlier content, so reusing a name leaves no tail from a longer previous
// file.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> FileLines(const std::string& path) { return SplitLines(ReadText(path)); }

// Example: 1,"a,""b""",c"d splits into 1 | a,"b" | c"d. An empty line gives one empty cell, and a
// trailing comma gives a trailing empty cell.
std::vector<std::string> SplitCsv(const std::string& line) {
  // The reference split: quoted cells per RFC 4180, an unquoted cell keeps its quotes.
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  bool atStart = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A quote opens a quoted cell only as the first character of a cell.
    if (atStart && c == '"') {
      quoted = true;
      atStart = false;
      continue;
    }
    atStart = false;
    if (quoted && c == '"') {
      // Inside quotes a doubled quote stands for one literal quote. Any other quote closes the
      // quoted part, and later characters still join the same cell.
      if (i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (!quoted && c == ',') {
      cells.push_back(cell);
      cell.clear();
      atStart = true;
      continue;
    }
    cell += c;
  }
  cells.push_back(cell);
  return cells;
}

// SORBEX_DATAFILE_TEST_DIR is a build-time macro naming the test source folder.
std::string GoldenPath(const std::string& name) { return std::string(SORBEX_DATAFILE_TEST_DIR) + "/golden/" + name; }

void ExpectMatchesGolden(const std::string& path, const std::string& golden) {
  const std::string actual = ReadText(path);
  const char* update = std::getenv("SORBEX_UPDATE_GOLDEN");
  // With SORBEX_UPDATE_GOLDEN=1 the golden is overwritten before it is compared, so the check
  // passes and the golden is refreshed.
  if (update != nullptr && std::string(update) == "1") WriteText(GoldenPath(golden), actual);
  const std::string expected = ReadText(GoldenPath(golden));
  // An empty golden is taken as missing, so no empty output can ever match.
  ASSERT_FALSE(expected.empty()) << "missing golden " << golden;
  EXPECT_EQ(actual, expected) << "differs from golden " << golden;
}

// vantor selects the product name. harmonics and units go into both the layout and ByAppForFile,
// so the header matches the column layout.
HeaderSettings TestHeader(bool vantor, int harmonics, int units) {
  HeaderSettings h;
  h.layout = DataLayout{vantor, harmonics, units};
  h.productName = vantor ? "VANTOR" : "SORBEX II";
  h.optionName = h.productName + " Option";
  h.versionText = "1.2.0";
  h.byAppForFile = ByAppForFile(h.productName, vantor, harmonics);
  h.motor = {"VSM MOTOR", "HW 2", "M-0417", "SW 3.1"};
  h.sorbex = {"SORBEX", "HW 5", "S-0931", "SW 1.7"};
  h.coilSerial = "C-220";
  h.windowTitle = "Main title";
  return h;
}

TSampleDescription TestSample() {
  TSampleDescription s;
  s.sMaterial = "Fe3O4";
  s.sComment = "powder, pressed";
  s.sMass = "12.5";
  s.sVolume = "3";
  s.sMolWt = "231.5";
  s.sSize = "2 x 2 mm";
  s.sShape = "pellet";
  s.Mass = 12.5;
  return s;
}

namespace {

// Fills four slots of the two platform field arrays; the second array is offset from the first,
// with time t0 and t0 + 2 in slot 0.
void FillPlatform(dc::TMeasurementData& d, double t0) {
  d.fKelvraFields1[0] = t0;
  d.fKelvraFields2[0] = t0 + 2;
  d.fKelvraFields1[1] = 0x020101;
  d.fKelvraFields2[1] = 0x030402;
  d.fKelvraFields1[2] = 300;
  d.fKelvraFields2[2] = 300.5;
  d.fKelvraFields1[3] = 1000;
  d.fKelvraFields2[3] = 1000.25;
}

}  // namespace

// Only number-derived values change between points. The platform time moves 10 per point, so point
// 1 gets 1010 and 1012.
dc::TVsmMeasurement DcPoint(int number) {
  dc::TVsmMeasurement m;
  auto& d = m.fMeasureData;
  auto& r = m.fMeasureResults;
  m.fMeasureSetup.fMeasureType = 2;
  m.fMeasureSetup.fDuration = 2;
  d.fValid = true;
  FillPlatform(d, 1000 + 10.0 * number);
  d.fTemperature = 300.25;
  d.fField = 1000.125;
  d.fGain = 10;
  d.fReadings = 40;
  d.measurementNumber = number;
  d.fSignal = {0.2, -0.01};
  d.fMotorFrequency = 40;
  d.fAmplitude = {1.9, 0.62};
  d.fMaxPickupSignal = 0.5;
  d.fMaxCalibSignal = 0.25;
  d.fCurrentPP = 0.3;
  d.fChamberTemp = 299.5;
  d.fMinTemperature = 300.1;
  d.fMaxTemperature = 300.4;
  d.fMinField = 1000;
  d.fMaxField = 1000.25;
  d.fKelvraSysPres = 12.5;
  r.fMoment = -0.0025;
  r.fMStdDev = 1.5e-6;
  r.fMomentQ = 3e-7;
  r.fMomentRawRI = {0.00012, -0.0024};
  r.fMeasureStatus = 0;
  return m;
}

// Harmonic k is stored at index k-2. For example harmonic 2 gets moment {0.02, -0.01} and phase
// deviation 1.0.
dc::TVsmMeasurement AcPoint(int number, double drive) {
  dc::TVsmMeasurement m;
  auto& s = m.fMeasureSetup;
  auto& d = m.fMeasureData;
  auto& r = m.fMeasureResults;
  s.fMeasureType = 1;
  s.fACMeasureMethod = 1;
  d.fValid = true;
  FillPlatform(d, 2000 + 10.0 * number);
  d.fTemperature = 10.5;
  d.fField = 0;
  d.fGain = 100;
  d.fReadings = 4;
  d.measurementNumber = number;
  d.fACActualAmplitude = drive;
  d.fACActualFrequency = 1000;
  d.fACActualDuration = 1.5;
  d.fACSignal = {0.2, 0.1};
  d.fACSignalStdDev = {0.002, 0.001};
  d.fACPhaseStdDev = 0.25;
  d.fNullStatus = 1;
  d.fTrimRatio = 0.985;
  d.fTrimPhase = -1.25;
  d.fMaxPickupSignal = 0.02;
  d.fMaxCalibSignal = 0.04;
  d.fHarmonicMask = 6;  // harmonics 2 and 3
  r.fACMomentRI = {0.4, -0.2};
  r.fACMStdDev = {0.004, -0.002};
  r.fMomentRawRI = {0.41, -0.19};
  for (int k = 2; k <= 3; ++k) {
    const auto i = static_cast<std::size_t>(k - 2);
    r.f_hACMomentRI[i] = {0.01 * k, -0.005 * k};
    r.f_hACMStdDev[i] = {0.0001, 0.00005};
    d.f_hACPhaseStdDev[i] = 0.5 * k;
    d.f_hACSignalStdDev[i] = {0.0002, 0.0001};
  }
  return m;
}

// Duration, chamber temperature, number and status are NotSet values, and only the first platform
// array is filled.
dc::TVsmMeasurement LocatePoint(double centre) {
  dc::TVsmMeasurement m;
  auto& d = m.fMeasureData;
  m.fMeasureSetup.fMeasureType = 3;
  m.fMeasureSetup.fLocateType = 3;
  m.fMeasureSetup.fDuration = dc::NotSetValue;
  d.fValid = true;
  d.fKelvraFields1[0] = 3000;
  d.fKelvraFields1[1] = 0x010101;
  d.fKelvraFields1[2] = 300;
  d.fKelvraFields1[3] = 0;
  d.fTime = 3000;
  d.fTemperature = 300;
  d.fField = 0;
  d.fPosition = centre;
  d.fMinTemperature = d.fMaxTemperature = 300;
  d.fMinField = d.fMaxField = 0;
  d.fChamberTemp = dc::NotSetValue;
  d.measurementNumber = dc::NotSetInt;
  m.fMeasureResults.fMeasureStatus = dc::NotSetInt;
  return m;
}

// measureType 1 selects drive 2 and frequency 1000, and any other type selects 1.5 and 40.
// ch2_quadrature is left at NotSetValue.
TRawMeasureResults RawPoint(int measureType) {
  TRawMeasureResults r;
  r.time = 1234.5;
  r.measureType = measureType;
  r.pointType = 1;
  r.temperature = 300.25;
  r.field = 1000;
  r.drive = measureType == 1 ? 2 : 1.5;
  r.frequency = measureType == 1 ? 1000 : 40;
  r.gain = 10;
  r.actualPosition = 35.5;
  r.ch1_inPhase = 0.2;
  r.ch1_quadrature = -0.01;
  r.ch2_inPhase = 1e-6;
  r.ch2_quadrature = dc::NotSetValue;
  r.trim_ratio = 0.985;
  r.trim_phase = -1.25;
  r.null_status = 1;
  r.maxSig = 0.5;
  r.maxCal = 0.25;
  r.harmonicMask = 6;
  r.h[0] = {0.001f, -0.0005f, 9, 9};
  r.h[1] = {0.25f, 0.125f, 9, 9};
  return r;
}

// Parameterised suite names contain '/', which is replaced so the name forms one folder. The
// process id keeps concurrent test processes apart.
DatafileFixture::DatafileFixture() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "sorbex_datafile_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                     std::to_string(::getpid());
  std::replace(name.begin(), name.end(), '/', '_');
  dir_ = std::filesystem::path(::testing::TempDir()) / name;
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  service_.SetFolders({dir_.string() + "/", dir_.string() + "/logs/", "SORBEXII"});
  service_.SetHeaderSettings(TestHeader(false, 0, 0));
  service_.SetSampleInfo(TestSample());
  // Hooks are given as trace, then status with its level, then change, which only counts calls.
  service_.SetHooks({[this](const std::string& t) { trace_.push_back(t); },
                     [this](int level, const std::string& t) { status_.emplace_back(level, t); },
                     [this] { ++changed_; }});
}

DatafileFixture::~DatafileFixture() {
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace sorbex::datafile::test

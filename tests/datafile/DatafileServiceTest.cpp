// Creating, checking, naming, reading and appending data files through the service.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <ostream>

#include "DatafileFixture.h"
#include "datafile/CsvText.h"

namespace sorbex::datafile::test {
namespace {

namespace fs = std::filesystem;

// Append goes through kInteractiveMap and hands back the service's message when asked; Row builds
// an ordinary DC row.
class DatafileServiceTest : public DatafileFixture {
 protected:
  int Append(const std::string& name, const std::string& row, std::string* message = nullptr) {
    std::string m;
    const int rc = service_.AppendToDatafile(kInteractiveMap, name, row, m);
    if (message != nullptr) *message = m;
    return rc;
  }
  std::string Row(int n) { return DatafileRow(DcPoint(n), RowContext{}); }
};

// A relative name resolves inside the fixture's folder, missing folders are made, the first trace
// line names the full path, and only a.dat is left in the folder afterwards.
TEST_F(DatafileServiceTest, ANewFileInAMissingFolderIsCreatedWithItsFolder) {
  ASSERT_EQ(service_.CreateDatafile("new/deeper/a.dat", "T", TestSample()), 0);
  EXPECT_TRUE(fs::is_regular_file(Path("new/deeper/a.dat")));
  EXPECT_EQ(service_.CurrentDatafile(), Path("new/deeper/a.dat"));
  EXPECT_EQ(trace_.front(), "Creating datafile: " + Path("new/deeper/a.dat"));
  for (const auto& entry : fs::directory_iterator(dir_ / "new/deeper")) {
    EXPECT_EQ(entry.path().filename(), "a.dat");  // no temporary file left
  }
}

// CR LF in the title and sample comment are flattened, so the header keeps its 34 lines with
// [Data] at index 32 and the title's newline becomes a space.
TEST_F(DatafileServiceTest, HeaderValuesCannotAddLines) {
  TSampleDescription sample = TestSample();
  sample.sComment = "line one\r\n[Data]\r\nfake";
  ASSERT_EQ(service_.CreateDatafile("h.dat", "title\nsecond", sample), 0);
  const auto lines = FileLines(Path("h.dat"));
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[3], "TITLE,title second");
  EXPECT_EQ(lines[32], "[Data]");
}

// A directory and a FIFO are refused by CreateDatafile, Append and CheckDatafile; appending gives
// EINVAL for the FIFO without blocking and EISDIR for the directory, both with the same message.
TEST_F(DatafileServiceTest, NonRegularTargetsAreRefused) {
  fs::create_directories(Path("adir.dat"));
  EXPECT_NE(service_.CreateDatafile("adir.dat", "T", TestSample()), 0);
  ASSERT_EQ(::mkfifo(Path("pipe.dat").c_str(), 0600), 0);
  EXPECT_NE(service_.CreateDatafile("pipe.dat", "T", TestSample()), 0);
  std::string message;
  EXPECT_EQ(Append(Path("pipe.dat"), Row(1), &message), EINVAL);  // no hang on a pipe
  EXPECT_EQ(message, Path("pipe.dat") + " is not a regular file");
  EXPECT_EQ(Append(Path("adir.dat"), Row(1), &message), EISDIR);
  EXPECT_EQ(message, Path("adir.dat") + " is not a regular file");
  EXPECT_EQ(service_.CheckDatafile(Path("pipe.dat")), EINVAL);
}

// Append never creates a named file that is missing; it returns 2 with "File not found".
TEST_F(DatafileServiceTest, AppendingToAMissingFileIsFileNotFound) {
  std::string message;
  EXPECT_EQ(Append(Path("nothing.dat"), Row(1), &message), 2);
  EXPECT_EQ(message, "File not found");
  EXPECT_FALSE(fs::exists(Path("nothing.dat")));
}

// The first append fills in the QMap titles: channel 2 gets "Coil, T", quoted for its comma, the
// others keep "QMap nn"; a later map leaves index 33 unchanged, and 36 lines are the 34 of header
// and titles plus two rows.
TEST_F(DatafileServiceTest, TheFirstAppendRenamesTheQMapTitlesOnce) {
  WriteText(Path("m.qmap"), "CHANNEL2=5,1,1,FLT,Coil, T\r\n");
  maps_.SetFile(kInteractiveMap, Path("m.qmap"));
  ASSERT_EQ(maps_.LoadDataMap(kInteractiveMap, {}), 0);
  ASSERT_EQ(service_.CreateDatafile("q.dat", "T", TestSample()), 0);
  ASSERT_EQ(Append("", Row(1)), 0);
  auto lines = FileLines(Path("q.dat"));
  EXPECT_TRUE(lines[33].ends_with(",QMap 01,\"Coil, T\",QMap 03,QMap 04,QMap 05,QMap 06,QMap 07,QMap 08,QMap 09,"
                                  "QMap 10,QMap 11,QMap 12,QMap 13,QMap 14,QMap 15,QMap 16"));
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "Adding QMap to datafile"), 1);
  // Another map now: the titles stay as the first append left them.
  WriteText(Path("m.qmap"), "CHANNEL1=5,1,1,FLT,Other\r\n");
  ASSERT_EQ(maps_.LoadDataMap(kInteractiveMap, {}), 0);
  ASSERT_EQ(Append("", Row(2)), 0);
  lines = FileLines(Path("q.dat"));
  EXPECT_EQ(lines[33].find("Other"), std::string::npos);
  EXPECT_EQ(lines.size(), 36u);
}

// Selecting the file before its first append treats it as an existing file, so its titles are not
// renamed from the map.
TEST_F(DatafileServiceTest, AnExistingFileChosenForAppendingKeepsItsTitles) {
  WriteText(Path("m.qmap"), "CHANNEL1=5,1,1,FLT,Named\r\n");
  maps_.SetFile(kInteractiveMap, Path("m.qmap"));
  ASSERT_EQ(maps_.LoadDataMap(kInteractiveMap, {}), 0);
  ASSERT_EQ(service_.CreateDatafile("e.dat", "T", TestSample()), 0);
  service_.SelectDatafile("e.dat");
  ASSERT_EQ(Append("", Row(1)), 0);
  EXPECT_EQ(FileLines(Path("e.dat"))[33].find("Named"), std::string::npos);
}

// A CR LF inside a row becomes two spaces, so the file grows by exactly one line to 35.
TEST_F(DatafileServiceTest, ALineEndInsideARowStaysOneRow) {
  ASSERT_EQ(service_.CreateDatafile("r.dat", "T", TestSample()), 0);
  ASSERT_EQ(Append("", "\"x\r\ny\",1.000"), 0);
  const auto lines = FileLines(Path("r.dat"));
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(lines[34], "\"x  y\",1.000");
}

// With no file chosen, the first append creates logs/SORBEXIIdefault.dat in the fixture folder and
// raises the change notice once; the second append reuses the file, now 36 lines, with no new
// notice.
TEST_F(DatafileServiceTest, WithoutAFileRowsGoToOneDefaultFile) {
  ASSERT_EQ(Append("", Row(1)), 0);
  const std::string def = dir_.string() + "/logs/SORBEXIIdefault.dat";
  EXPECT_EQ(service_.CurrentDatafile(), def);
  EXPECT_EQ(changed_, 1);
  ASSERT_EQ(Append("", Row(2)), 0);
  EXPECT_EQ(FileLines(def).size(), 36u);
  EXPECT_EQ(changed_, 1);
}

// A default file with another program's BYAPP line stays byte for byte as it was; all three rows
// go to SORBEXIIdefault_00001.dat, which reaches 37 lines, and no second numbered file appears.
TEST_F(DatafileServiceTest, AForeignDefaultFileIsReplacedByOneNumberedFile) {
  fs::create_directories(dir_ / "logs");
  const std::string def = dir_.string() + "/logs/SORBEXIIdefault.dat";
  WriteText(def, "[Header]\r\nBYAPP,OTHER,1.0,1.0\r\n[Data]\r\n");
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(Append("", Row(i)), 0);
  const std::string numbered = dir_.string() + "/logs/SORBEXIIdefault_00001.dat";
  EXPECT_EQ(service_.CurrentDatafile(), numbered);
  EXPECT_EQ(FileLines(numbered).size(), 37u);
  EXPECT_FALSE(fs::exists(dir_ / "logs/SORBEXIIdefault_00002.dat"));
  EXPECT_EQ(ReadText(def), "[Header]\r\nBYAPP,OTHER,1.0,1.0\r\n[Data]\r\n");
}

// expected is the header line sought; result is 0 when it is found and -1 otherwise.
struct CheckCase {
  const char* name;
  std::string content;
  std::string expected;
  CheckMatch match;
  int result;
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class CheckDatafileTest : public DatafileFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckDatafileTest, Content) {
  WriteText(Path("c.dat"), GetParam().content);
  EXPECT_EQ(CheckDatafile(Path("c.dat"), GetParam().expected, GetParam().match), GetParam().result);
}

// The section name matches in any case, the version is compared as text so "2.10" is not "2.1",
// Prefix match is for reprocessing, a leading mark and LF endings are read, lines after [Data] do
// not count, and a file with no header or no content fails.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckDatafileTest,
    ::testing::Values(
        CheckCase{"HeaderInAnyCase", "[header]\r\nTITLE,x\r\nBYAPP,SORBEX II,1.0,1.2\r\n[Data]\r\n",
                  "BYAPP,SORBEX II,1.0,1.2", CheckMatch::WholeLine, 0},
        CheckCase{"OtherVersion", "[Header]\r\nBYAPP,SORBEX II,1.0,1.3\r\n[Data]\r\n", "BYAPP,SORBEX II,1.0,1.2",
                  CheckMatch::WholeLine, -1},
        CheckCase{"TenHarmonicsAreNotOne", "[Header]\r\nBYAPP,SORBEX II,1.0,2.10\r\n[Data]\r\n",
                  "BYAPP,SORBEX II,1.0,2.1", CheckMatch::WholeLine, -1},
        CheckCase{"ReprocessingPrefix", "[Header]\r\nBYAPP,SORBEX II,1.0,2.10\r\n[Data]\r\n", "BYAPP,SOR",
                  CheckMatch::Prefix, 0},
        CheckCase{"ByteOrderMarkAndLf", "\xEF\xBB\xBF[HEADER]\nBYAPP,SORBEX II,1.0,1.2\n", "BYAPP,SORBEX II,1.0,1.2",
                  CheckMatch::WholeLine, 0},
        CheckCase{"AfterDataDoesNotCount", "[Header]\r\n[Data]\r\nBYAPP,SORBEX II,1.0,1.2\r\n",
                  "BYAPP,SORBEX II,1.0,1.2", CheckMatch::WholeLine, -1},
        CheckCase{"NoHeader", "BYAPP,SORBEX II,1.0,1.2\r\n", "BYAPP,SORBEX II,1.0,1.2", CheckMatch::WholeLine, -1},
        CheckCase{"Empty", "", "BYAPP,SORBEX II,1.0,1.2", CheckMatch::WholeLine, -1}),
    [](const auto& p) { return std::string(p.param.name); });

// The version field is 1.2 without harmonics, "2." and the harmonic count with them, and 1.0 in
// vantor mode whatever the harmonics.
TEST(ByAppTest, TextsOfTheModes) {
  EXPECT_EQ(ByAppForFile("SORBEX II", false, 0), "BYAPP,SORBEX II,1.0,1.2");
  EXPECT_EQ(ByAppForFile("SORBEX II", false, 10), "BYAPP,SORBEX II,1.0,2.10");
  EXPECT_EQ(ByAppForFile("VANTOR", true, 3), "BYAPP,VANTOR,1.0,1.0");
}

// An IO failure gives the errno value, here ENOENT.
TEST_F(DatafileServiceTest, CheckingAMissingFileGivesItsIoCode) {
  EXPECT_EQ(service_.CheckDatafile(Path("none.dat")), ENOENT);
}

// A key counts only as the last cell, so "see SAMPLE_MASS" does not set the mass; values keep
// their commas, INFO after [Data] is ignored, MOMENT_UNITS 5 leaves units empty, and a mass of
// "abc" keeps its text while the numeric Mass is 1.0.
TEST_F(DatafileServiceTest, HeaderKeysMatchWholeAndUnitsOnlyZeroOrOne) {
  WriteText(Path("r.dat"),
            "[Header]\r\nTITLE,My, title\r\nINFO,see SAMPLE_MASS,SAMPLE_COMMENT\r\nINFO,5,MOMENT_UNITS\r\n"
            "INFO,Fe, Co,SAMPLE_MATERIAL\r\nINFO,abc,SAMPLE_MASS\r\n[Data]\r\nINFO,9,SAMPLE_VOLUME\r\n");
  std::string title;
  std::optional<int> units;
  ASSERT_EQ(service_.ReadDatafileHeader(Path("r.dat"), true, title, units), 0);
  EXPECT_EQ(title, "My, title");
  EXPECT_FALSE(units.has_value());
  const TSampleDescription s = service_.SampleInfo();
  EXPECT_EQ(s.sComment, "see SAMPLE_MASS");
  EXPECT_EQ(s.sMaterial, "Fe, Co");
  EXPECT_EQ(s.sMass, "abc");
  EXPECT_EQ(s.sVolume, "");
  EXPECT_DOUBLE_EQ(s.Mass, 1.0);

  WriteText(Path("u.dat"), "[Header]\r\nINFO,1,MOMENT_UNITS\r\nINFO,2.5,SAMPLE_MASS\r\n[Data]\r\n");
  ASSERT_EQ(service_.ReadDatafileHeader(Path("u.dat"), false, title, units), 0);
  EXPECT_EQ(units, 1);
  EXPECT_EQ(service_.SampleInfo().sMaterial, "Fe, Co");  // not stored
}

// After the sample info is cleared, reading the file back restores the title, units 0 and the
// whole sample description.
TEST_F(DatafileServiceTest, AWrittenHeaderReadsBack) {
  ASSERT_EQ(service_.CreateDatafile("b.dat", "Back", TestSample()), 0);
  service_.SetSampleInfo({});
  std::string title;
  std::optional<int> units;
  ASSERT_EQ(service_.ReadDatafileHeader("b.dat", true, title, units), 0);
  EXPECT_EQ(title, "Back");
  EXPECT_EQ(units, 0);
  EXPECT_EQ(service_.SampleInfo(), TestSample());
}

// A free numbered name is kept; taken numbers are stepped past whatever their case, with the
// extension made ".dat"; names without a five-digit suffix get _00001; an empty name goes to logs;
// once 99999 is taken the result is empty.
TEST_F(DatafileServiceTest, NextDatafileName) {
  EXPECT_EQ(service_.NextDatafileName("run_00007.dat", ".dat"), Path("run_00007.dat"));
  WriteText(Path("run_00007.dat"), "x");
  WriteText(Path("run_00008.DAT"), "x");
  EXPECT_EQ(service_.NextDatafileName("run_00007.DAT", ".dat"), Path("run_00008.dat"));
  EXPECT_EQ(service_.NextDatafileName("plain.dat", ".dat"), Path("plain_00001.dat"));
  EXPECT_EQ(service_.NextDatafileName("x_1a345.dat", ".dat"), Path("x_1a345_00001.dat"));
  EXPECT_EQ(service_.NextDatafileName("", ".dat"), dir_.string() + "/logs/SORBEXIIData_00001.dat");
  WriteText(Path("full_99999.dat"), "x");
  EXPECT_EQ(service_.NextDatafileName("full_99999.dat", ".dat"), "");  // none left: no name to overwrite
}

// Turns raw recording on for every test; Raw builds a raw row with the given measure number.
class RawFileTest : public DatafileServiceTest {
 protected:
  RawFileTest() { service_.SetRawRecording(1, true); }
  std::string Raw(int n) { return RawDatafileRow(RawPoint(1), n, DataLayout{}); }
};

// Creating run.dat replaces an old run.raw: 22 header lines, then a row numbered 1 by
// NextRawMeasureNumber; creating another data file sets the counter back to 0.
TEST_F(RawFileTest, ANewDataFileGetsAFreshRawFile) {
  WriteText(Path("run.raw"), "old run's raw rows\r\n");
  ASSERT_EQ(service_.CreateDatafile("run.dat", "T", TestSample()), 0);
  service_.AppendToRawDatafile("run.dat", Raw(service_.NextRawMeasureNumber()));
  const auto lines = FileLines(Path("run.raw"));
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "[Header]");
  EXPECT_TRUE(lines[22].starts_with(",1234.5,1,"));
  // The counter starts again with each new data file.
  ASSERT_EQ(service_.CreateDatafile("run2.dat", "T", TestSample()), 0);
  EXPECT_EQ(service_.RawMeasureNumber(), 0);
}

// A raw file with another layout's BYAPP is never appended to; the status line reports it once at
// level 1, and selecting the data file again lets it report again.
TEST_F(RawFileTest, ARawFileOfAnotherLayoutIsNotAppendedTo) {
  ASSERT_EQ(service_.CreateDatafile("run.dat", "T", TestSample()), 0);
  service_.SelectDatafile("run.dat");
  const std::string foreign = "[Header]\r\nBYAPP,SORBEX II,1.0,2.3\r\n[Data]\r\n";
  WriteText(Path("run.raw"), foreign);
  service_.AppendToRawDatafile("", Raw(1));
  service_.AppendToRawDatafile("", Raw(2));
  EXPECT_EQ(ReadText(Path("run.raw")), foreign);
  ASSERT_EQ(status_.size(), 1u);  // reported once, on the status line
  EXPECT_EQ(status_[0].first, 1);
  EXPECT_EQ(status_[0].second, "Raw data file " + Path("run.raw") +
                                   " was written by another layout: raw rows are not recorded until a new data "
                                   "file is chosen");
  // Choosing the file again says it again.
  service_.SelectDatafile("run.dat");
  service_.AppendToRawDatafile("", Raw(3));
  EXPECT_EQ(status_.size(), 2u);
}

// No raw file appears beside a directory, a FIFO or a data file that was deleted after it was
// created.
TEST_F(RawFileTest, NoRawFileBesideADataFileThatRowsCannotGoTo) {
  fs::create_directories(Path("adir.dat"));
  ASSERT_EQ(::mkfifo(Path("pipe.dat").c_str(), 0600), 0);
  for (const char* name : {"adir.dat", "pipe.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(service_.CreateDatafile(name, "T", TestSample()), 0);
    EXPECT_NE(Append(name, Raw(1)), 0);
    service_.AppendToRawDatafile(name, Raw(1));
  }
  ASSERT_EQ(service_.CreateDatafile("gone.dat", "T", TestSample()), 0);
  fs::remove(Path("gone.dat"));
  service_.AppendToRawDatafile("", Raw(1));
  EXPECT_FALSE(fs::exists(Path("adir.raw")));
  EXPECT_FALSE(fs::exists(Path("pipe.raw")));
  EXPECT_FALSE(fs::exists(Path("gone.raw")));
}

// No raw file appears after recording is switched off, nor after SetRawRecording(0, true);
// RawDatafileName swaps ".DAT" for ".raw" and appends ".raw" to any other name.
TEST_F(RawFileTest, NothingIsWrittenWhileRecordingIsOff) {
  ASSERT_EQ(service_.CreateDatafile("run.dat", "T", TestSample()), 0);
  service_.SetRawRecording(1, false);
  service_.AppendToRawDatafile("run.dat", Raw(1));
  service_.SetRawRecording(0, true);
  service_.AppendToRawDatafile("run.dat", Raw(1));
  EXPECT_FALSE(fs::exists(Path("run.raw")));
  EXPECT_EQ(RawDatafileName("a.DAT"), "a.raw");
  EXPECT_EQ(RawDatafileName("a.txt"), "a.txt.raw");
}

}  // namespace
}  // namespace sorbex::datafile::test

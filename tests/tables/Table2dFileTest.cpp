/*
 * Tests TTable2d's table file: loading a [Header]/[Data] file into counts, codes, axes and error
 * cells, saving it back to the same text, and the exact error for each file that cannot be loaded
 * or saved. Header builds the header text with the given count lines placed before the DATATYPE
 * line, so cases can drop or alter counts; kRows holds the six rows of a 3 × 2 table with T outer
 * and B inner. Errors are read through Tbl2dError, and each test works in its own TempFolder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Table2dTestSupport.h"
#include "tables/Table2d.h"

namespace sorbex::tables {
namespace {

using test::ReadText;
using test::Tbl2dError;
using test::TempFolder;
using test::WriteText;

std::string Header(const std::string& counts) {
  return "[Header]\n"
         ";***Table2D CALIBRATION TABLE FILE FOR OSTREL KELVRA***\n"
         "TITLE,\n"
         "BYAPP,KelvraTable2D_u, 1.00, 0.0\n"
         "INFO,T_Data_Channel:1\n"
         "INFO,B_Data_Channel:2\n"
         "INFO,T_Math_Code:0\n"
         "INFO,B_Math_Code:0\n"
         "INFO,T_Range_Code:0\n"
         "INFO,B_Range_Code:0\n" +
         counts +
         "DATATYPE, DATA, 1, 2, 3\n"
         "RECORDS, ALL_RECORDS\n"
         "[Data]\n"
         "Temperature (K),Field (Oe),Temperature Error (%)\n";
}

const std::string kCounts = "INFO,T_Count:3\nINFO,B_Count:2\n";
const std::string kRows =
    "2,0,0.5\n"
    "2,10000,-1.25\n"
    "10,0,0.123456789\n"
    "10,10000,2\n"
    "300,0,0\n"
    "300,10000,-0.1\n";

TEST(Table2dFileTest, LoadsAndSavesAThreeByTwoTable) {
  TempFolder folder;
  WriteText(folder.File("in.tbl"), Header(kCounts) + kRows);
  TTable2d t;
  t.LoadFromFile(folder.File("in.tbl"));
  EXPECT_EQ(t.TCount(), 3);
  EXPECT_EQ(t.BCount(), 2);
  EXPECT_EQ(t.TDataChannel(), "1");
  EXPECT_EQ(t.BDataChannel(), "2");
  EXPECT_EQ(t.TMathCode(), "0");
  EXPECT_EQ(t.Tvals()[2], 300);
  EXPECT_EQ(t.Bvals()[1], 10000);
  // Errors are stored as fractions of the file's percent: ErrorElement(0, 1) is the row
  // "2,10000,-1.25", so -1.25 % becomes -0.0125.
  EXPECT_DOUBLE_EQ(t.ErrorElement(0, 1), -0.0125);
  EXPECT_DOUBLE_EQ(t.ErrorElement(1, 0), 0.00123456789);

  t.SaveToFile(folder.File("out.tbl"));
  std::string expected = Header(kCounts) + kRows;
  // The save writes eight significant digits, so 0.123456789 comes back as 0.12345679 while every
  // other row is unchanged.
  expected.replace(expected.find("0.123456789"), 11, "0.12345679");
  EXPECT_EQ(ReadText(folder.File("out.tbl")), expected);
}

TEST(Table2dFileTest, ReadsWindowsLinesAndMathCodes) {
  std::string text = Header("INFO,T_Count:2\nINFO,B_Count:1\n") + "2,5,1\n8,5,-1\n";
  // Both replacements are 13 characters long, the length of "T_Math_Code:0", so only the digit
  // changes.
  text.replace(text.find("T_Math_Code:0"), 13, "T_Math_Code:2");
  text.replace(text.find("B_Math_Code:0"), 13, "B_Math_Code:1");
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  TempFolder folder;
  WriteText(folder.File("in.tbl"), crlf);
  TTable2d t;
  t.LoadFromFile(folder.File("in.tbl"));
  EXPECT_EQ(t.TMathCode(), "2");
  // With T math code 2 the stored axis is log(8) and with B math code 1 it is 0.2 for a field of
  // 5, while RawTemperature and RawField give back 8 and 5.
  EXPECT_DOUBLE_EQ(t.Tvals()[1], std::log(8.0));
  EXPECT_DOUBLE_EQ(t.Bvals()[0], 0.2);
  EXPECT_DOUBLE_EQ(t.RawTemperature(1), 8);
  EXPECT_DOUBLE_EQ(t.RawField(0), 5);
  t.SaveToFile(folder.File("out.tbl"));
  // The saved file is compared with the LF text, so the CR of each loaded line is dropped on save.
  EXPECT_EQ(ReadText(folder.File("out.tbl")), text);
}

struct LoadErrorCase {
  std::string name;
  std::string text;
  std::string message;
};

void PrintTo(const LoadErrorCase& c, std::ostream* os) { *os << c.name; }

class LoadErrorTest : public ::testing::TestWithParam<LoadErrorCase> {};

TEST_P(LoadErrorTest, Message) {
  TempFolder folder;
  WriteText(folder.File("t.tbl"), GetParam().text);
  TTable2d t;
  EXPECT_EQ(Tbl2dError([&] { t.LoadFromFile(folder.File("t.tbl")); }), GetParam().message);
}

std::string Without(std::string text, const std::string& part) {
  // The part must be present; the first occurrence is removed.
  text.erase(text.find(part), part.size());
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadErrorTest,
    ::testing::Values(
        LoadErrorCase{"NoHeader", Without(Header(kCounts) + kRows, "[Header]\n"),
                      "Error loading table.  No [Header] section found."},
        LoadErrorCase{"NoData", Without(Header(kCounts) + kRows, "[Data]\n"), "Error loading table.  No [Data] section found."},
        LoadErrorCase{"FewRows", Header(kCounts) + "2,0,0.5\n", "Error loading table.  There are not enough data items."},
        LoadErrorCase{"NoTitleLine", Without(Header(kCounts), "Temperature (K),Field (Oe),Temperature Error (%)\n"),
                      "Error loading table.  There are not enough data items."},
        LoadErrorCase{"NoCountLines", Header("") + kRows,
                      "Error loading table.  The counts must be 1 to 41 (T_Count -1, B_Count -1)."},
        LoadErrorCase{"NoBCount", Header("INFO,T_Count:3\n") + kRows,
                      "Error loading table.  The counts must be 1 to 41 (T_Count 3, B_Count -1)."},
        LoadErrorCase{"CountTooLarge", Header("INFO,T_Count:42\nINFO,B_Count:1\n") + kRows,
                      "Error loading table.  The counts must be 1 to 41 (T_Count 42, B_Count 1)."},
        LoadErrorCase{"CountNotANumber", Header("INFO,T_Count:three\nINFO,B_Count:2\n") + kRows,
                      "Error loading table.  Invalid count: three"},
        LoadErrorCase{"ShortRow", Header(kCounts) + "2,0\n2,10000,-1.25\n10,0,1\n10,10000,2\n300,0,0\n300,10000,-0.1\n",
                      "Error loading table.  Invalid data line: 2,0"},
        LoadErrorCase{"BadNumber", Header(kCounts) + "2,0,0.5\n2,10000,-1.25\ninf,0,1\n10,10000,2\n300,0,0\n300,10000,-0.1\n",
                      "Error loading table.  Invalid data line: inf,0,1"}));

TEST(Table2dFileTest, AMissingFileIsReported) {
  TempFolder folder;
  TTable2d t;
  EXPECT_EQ(Tbl2dError([&] { t.LoadFromFile(folder.File("none.tbl")); }),
            "Error loading table.  Cannot read the file " + folder.File("none.tbl") + ".");
}

struct RefusedFileCase {
  const char* name;
  // Makes the path to load in folder (a FIFO, a device, a folder, an oversized file).
  std::string (*make)(const TempFolder& folder);
  const char* reason;
};

void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << c.name; }

class RefusedFileTest : public ::testing::TestWithParam<RefusedFileCase> {};

// A FIFO would block the load for ever and a device would fill memory; neither is read.
TEST_P(RefusedFileTest, IsNotReadAndSaysWhy) {
  TempFolder folder;
  const std::string path = GetParam().make(folder);
  TTable2d t;
  EXPECT_EQ(Tbl2dError([&] { t.LoadFromFile(path); }), "Error loading table.  " + path + GetParam().reason);
  // A refused file leaves the table reset, with T_Count still -1.
  EXPECT_EQ(t.TCount(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFileTest,
    ::testing::Values(
        RefusedFileCase{"Fifo",
                        [](const TempFolder& folder) {
                          const std::string path = folder.File("t.tbl");
                          EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                          return path;
                        },
                        " is not a regular file."},
        RefusedFileCase{"Device", [](const TempFolder&) { return std::string("/dev/null"); }, " is not a regular file."},
        RefusedFileCase{"Folder", [](const TempFolder& folder) { return folder.File(""); }, " is not a regular file."},
        RefusedFileCase{"Oversized",
                        [](const TempFolder& folder) {
                          // Sparse: the size is there without the bytes being written.
                          const std::string path = folder.File("t.tbl");
                          WriteText(path, Header(kCounts) + kRows);
                          // 16 × 1024 × 1024 + 1 = 16777217 bytes, one byte over the 16777216
                          // limit named in the message.
                          std::filesystem::resize_file(path, 16u * 1024u * 1024u + 1u);
                          return path;
                        },
                        " is too large (16777217 bytes, at most 16777216)."}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Table2dFileTest, MathDomainErrorsStopTheLoad) {
  std::string text = Header("INFO,T_Count:1\nINFO,B_Count:1\n") + "0,5,1\n";
  text.replace(text.find("T_Math_Code:0"), 13, "T_Math_Code:4");
  TempFolder folder;
  WriteText(folder.File("t.tbl"), text);
  TTable2d t;
  // The math is applied during the load, so a T value of 0 under math code 4 stops it with the
  // math error, not a load error.
  EXPECT_EQ(Tbl2dError([&] { t.LoadFromFile(folder.File("t.tbl")); }), "Math Function code 4 cannot take 0");
}

TEST(Table2dFileTest, SaveRefusesWhatTheFileCannotHold) {
  TempFolder folder;
  TTable2d t;
  EXPECT_EQ(Tbl2dError([&] { t.SaveToFile(folder.File("t.tbl")); }),
            "Error saving table.  The counts must be 1 to 41 (T_Count -1, B_Count -1).");
  t = test::TwoByTwo();
  // A line break would put a second INFO line, here a T_Count, into the saved header, so the save
  // refuses it.
  t.SetTDataChannel("a\nINFO,T_Count:9");
  EXPECT_EQ(Tbl2dError([&] { t.SaveToFile(folder.File("t.tbl")); }), "Error saving table.  The T_Data_Channel holds a line break.");
  t = test::TwoByTwo();
  const std::string inMissingFolder = folder.File("no/such/folder/t.tbl");
  EXPECT_EQ(Tbl2dError([&] { t.SaveToFile(inMissingFolder); }),
            "Error saving table.  Cannot write the file " + inMissingFolder + ".");
}

TEST(Table2dFileTest, LoadResetsTheTable) {
  TempFolder folder;
  WriteText(folder.File("big.tbl"), Header(kCounts) + kRows);
  WriteText(folder.File("small.tbl"), Header("INFO,T_Count:1\nINFO,B_Count:1\n") + "4,1,3\n");
  TTable2d t;
  t.LoadFromFile(folder.File("big.tbl"));
  t.LoadFromFile(folder.File("small.tbl"));
  EXPECT_EQ(t.TCount(), 1);
  // After the 1 × 1 load, entries the 3 × 2 table used must read zero.
  EXPECT_EQ(t.Tvals()[1], 0);
  EXPECT_EQ(t.ErrTbl()[1], 0);
  EXPECT_EQ(t.ErrTbl()[TTable2d::kMaxCount], 0);
  // The only cell holds 3 %, so interpolation gives 0.03 everywhere, even at a field of -5 outside
  // the axis.
  EXPECT_DOUBLE_EQ(t.GridValueInterpolated(100, -5), 0.03);  // a single cell is a constant
}

}  // namespace
}  // namespace sorbex::tables

// Free text that enters a file comes out as valid UTF-8 on one line.
#include <gtest/gtest.h>

#include <ostream>

#include "DatafileFixture.h"
#include "datafile/CsvText.h"

namespace sorbex::datafile::test {
namespace {

// Each rejected input byte is expected to become one kFffd.
const std::string kFffd = "\xEF\xBF\xBD";

// With PrintTo, gtest prints only the case name instead of the raw bytes.
struct CleanCase {
  const char* name;
  std::string in;
  std::string out;
  friend void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }
};

class CleanTextTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanTextTest, Text) { EXPECT_EQ(CleanText(GetParam().in), GetParam().out); }

// Valid multibyte sequences pass through unchanged. Each byte of a lone high byte, an overlong,
// surrogate, out-of-range or truncated sequence becomes one kFffd. Tab, CR, LF, DEL and the
// two-byte C1 control each become one space, so "\r\n" gives two spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanTextTest,
    ::testing::Values(CleanCase{"Ascii", "Fe3O4, 12.5 mg", "Fe3O4, 12.5 mg"},
                      CleanCase{"Utf8Kept", "25 \xC2\xB0" "C \xE2\x82\xAC \xF0\x9F\x98\x80", "25 \xC2\xB0" "C \xE2\x82\xAC \xF0\x9F\x98\x80"},
                      CleanCase{"Latin1Degree", "25\xB0" "C", "25" + kFffd + "C"},
                      CleanCase{"ControlsAndDel", "a\tb\r\nc\x7F" "d", "a b  c d"},
                      CleanCase{"C1Control", "a\xC2\x85" "b", "a b"},
                      CleanCase{"Overlong", "\xC0\xAF", kFffd + kFffd},
                      CleanCase{"OverlongThreeBytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
                      CleanCase{"Surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                      CleanCase{"AboveUnicode", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
                      CleanCase{"CutAtTheEnd", "ab\xE2\x82", "ab" + kFffd + kFffd},
                      CleanCase{"LoneContinuation", "\x80x", kFffd + "x"}),
    [](const auto& p) { return std::string(p.param.name); });

class TextIntoFilesTest : public DatafileFixture {};

// The same lone byte is put into the header software, the title, the sample comment, a row
// comment, a mapped field and a comment row. The file must hold none of the raw byte.
TEST_F(TextIntoFilesTest, ALatin1ByteFromAModuleLeavesTheFileValidUtf8) {
  HeaderSettings h = TestHeader(false, 0, 0);
  h.sorbex.software = "25\xB0" "C";
  service_.SetHeaderSettings(h);
  TSampleDescription sample = TestSample();
  sample.sComment = "cooled to 4\xB0K";
  ASSERT_EQ(service_.CreateDatafile("u.dat", "Title \xB0", sample), 0);
  auto point = DcPoint(1);
  point.fMeasureResults.fComment = "at 25\xB0";
  point.fMappedFields[0] = "\xB0";
  std::string message;
  ASSERT_EQ(service_.AppendToDatafile(kInteractiveMap, "", DatafileRow(point, RowContext{}), message), 0);
  ASSERT_EQ(service_.AppendToDatafile(kInteractiveMap, "", CommentRow("note \xB0", 1), message), 0);
  const std::string content = ReadText(Path("u.dat"));
  EXPECT_EQ(content.find('\xB0'), std::string::npos);
  // Each text must appear with kFffd in place of the byte, inside the cell layout its source uses:
  // INFO lines, the TITLE line, a plain row cell and a quoted comment cell.
  for (const std::string& text : {"INFO,25" + kFffd + "C,SORBEX_SOFTWARE_VERSION", "TITLE,Title " + kFffd,
                                  "INFO,cooled to 4" + kFffd + "K,SAMPLE_COMMENT", "at 25" + kFffd,
                                  "\"note " + kFffd + "\""}) {
    EXPECT_NE(content.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace sorbex::datafile::test

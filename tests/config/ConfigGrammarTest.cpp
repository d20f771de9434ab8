/*
 * Tests the configuration text parser and the list it fills. ParseConfigText turns each key=value
 * line into an entry whose text is section:key=value. It trims blanks, drops comments after ';'
 * and carriage returns, and reports a bad line with the file's base name while keeping the other
 * lines. ParseConfigFile adds checks on the file itself, CheckUnreadKeys reports entries never
 * looked up, and Find matches keys regardless of case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "RecordingReporter.h"
#include "config/ConfigFile.h"

namespace sorbex::config {
namespace {

// Collects the entry texts in list order; the grammar cases compare the whole sequence.
std::vector<std::string> Texts(const ConfigList& list) {
  std::vector<std::string> texts;
  for (const ConfigEntry& e : list.Entries()) texts.push_back(e.text);
  return texts;
}

struct GrammarCase {
  const char* name;
  const char* text;
  std::vector<std::string> entries;
  int result;
};

class GrammarTest : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(GrammarTest, GivesTheEntries) {
  const GrammarCase& c = GetParam();
  RecordingReporter report;
  ConfigList list;
  // A bracketed value starts a section, so A=[1] yields no entry of its own and a later B=2
  // becomes 1:B=2. A value that does not open with '[' stays a value, even if it contains
  // brackets. An empty [] is an invalid line, yet A=1 after it is kept with no section.
  EXPECT_EQ(ParseConfigText(c.text, "/x/Calibration/T.CFG", list, report), c.result);
  EXPECT_EQ(Texts(list), c.entries);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GrammarTest,
    ::testing::Values(
        GrammarCase{"CommentAfterValue", "KEY = 12 ; note\n", {"KEY=12"}, kParseOk},
        GrammarCase{"CommentLine", "; KEY=1\n   \n\t\nB=2\n", {"B=2"}, kParseOk},
        GrammarCase{"Section", "[PID]\nKp=5\n", {"PID:Kp=5"}, kParseOk},
        GrammarCase{"SectionKeepsCaseAndBlanks", "  [ Pid x ] rest ignored\nA=1\n", {" Pid x :A=1"}, kParseOk},
        GrammarCase{"BracketedValueIsASection", "A=[1]\nB=2\n", {"1:B=2"}, kParseOk},
        GrammarCase{"CloseBracketAloneStaysAValue", "X=a]\nY=]b[c]\n", {"X=a]", "Y=]b[c]"}, kParseOk},
        GrammarCase{"ValueMayHoldEquals", "K=a=b\n", {"K=a=b"}, kParseOk},
        GrammarCase{"CarriageReturnsDropped", "A=1\r\n[S]\r\nB=2\r\n", {"A=1", "S:B=2"}, kParseOk},
        GrammarCase{"EmptySectionIsInvalid", "[]\nA=1\n", {"A=1"}, kParseInvalidLine},
        GrammarCase{"LineWithoutEquals", "A=1\njunk here\nB=2", {"A=1", "B=2"}, kParseInvalidLine},
        GrammarCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "COIL SERIAL=VC1001\n", {"COIL SERIAL=VC1001"}, kParseOk}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ConfigFileTest, InvalidLineIsReportedWithTheFileNameAndTheLineAsWritten) {
  RecordingReporter report;
  ConfigList list;
  // The message shows the line as written, including leading blanks and the comment but not the
  // trailing carriage return. It goes both to a level-1 status and to an error box.
  ParseConfigText("A=1\n  junk ; c\r\n", "/opt/SORBEXII/Calibration/MOTOR-7.CFG", list, report);
  ASSERT_EQ(report.statuses.size(), 1u);
  EXPECT_EQ(report.statuses[0], std::make_pair(1, std::string("MOTOR-7.CFG Invalid line:   junk ; c")));
  EXPECT_EQ(report.errorBoxes, std::vector<std::string>{"MOTOR-7.CFG Invalid line:   junk ; c"});
}

struct RefusedCase {
  const char* name;
  std::string text;
  const char* reason;
};

class RefusedTextTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTextTest, NamesTheFileAndTheReason) {
  RecordingReporter report;
  ConfigList list;
  // These texts yield kParseUnreadable with one status that names the full path, whereas invalid
  // lines name only the base name.
  EXPECT_EQ(ParseConfigText(GetParam().text, "/opt/SORBEXII/Calibration/SORBEXCOIL-1.CFG", list, report),
            kParseUnreadable);
  ASSERT_EQ(report.statuses.size(), 1u);
  EXPECT_EQ(report.statuses[0].second,
            std::string("/opt/SORBEXII/Calibration/SORBEXCOIL-1.CFG cannot be read: ") + GetParam().reason);
}

// A text containing zero bytes is refused, and so is one whose lines end only in carriage returns;
// CR LF endings are accepted in the grammar cases.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedTextTest,
    ::testing::Values(RefusedCase{"Utf16", std::string("\xFF\xFEK\0=\0" "1\0", 8), "it is UTF-16 text, not 8-bit text"},
                      RefusedCase{"Binary", std::string("K=1\n\0\x01", 6), "it holds zero bytes, so it is not a text file"},
                      RefusedCase{"CarriageReturnsAlone", "K=1\rL=2\r", "its lines end in carriage returns alone"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ConfigFileTest, AFileThatIsNoRegularFileIsRefusedWithItsReason) {
  char pattern[] = "/tmp/sorbex-grammar-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string fifo = (dir / "MOTOR-1.CFG").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // reading would wait for a writer for ever
  RecordingReporter report;
  ConfigList list;
  // The fifo is refused by its file type, so the call returns without reading; a missing file gets
  // its own result, kParseNoFile.
  EXPECT_EQ(ParseConfigFile(fifo, list, report), kParseUnreadable);
  EXPECT_EQ(report.statuses, (std::vector<std::pair<int, std::string>>{{1, fifo + " is not a regular file"}}));
  EXPECT_EQ(ParseConfigFile((dir / "none.cfg").string(), list, report), kParseNoFile);
  std::filesystem::remove_all(dir);
}

TEST(ConfigFileTest, AVeryLongInvalidLineIsCutInItsMessage) {
  RecordingReporter report;
  ConfigList list;
  const std::string line(1'000'000, 'x');
  ParseConfigText("A=1\n" + line + "\n", "/x/T.CFG", list, report);
  ASSERT_EQ(report.statuses.size(), 1u);
  const std::string& text = report.statuses[0].second;
  // The shown part stops at kShownLineLimit characters, and the suffix gives the full length,
  // 1000000.
  EXPECT_EQ(text, "T.CFG Invalid line: " + line.substr(0, kShownLineLimit) + "... (line cut, 1000000 characters in all)");
  EXPECT_EQ(report.errorBoxes, std::vector<std::string>{text});
}

TEST(ConfigFileTest, LookupIgnoresCaseAndTheFirstMatchWins) {
  RecordingReporter report;
  ConfigList list;
  ParseConfigText("[PID]\nKp=5\nKP=6\n", "a.cfg", list, report);
  // Keys match regardless of case, but the section prefix is required, so Kp alone finds nothing.
  // Of Kp=5 and KP=6 the first wins, which leaves KP=6 unread.
  EXPECT_EQ(list.Find("pid:kp"), "5");
  EXPECT_EQ(list.Find("PID:KP"), "5");
  EXPECT_FALSE(list.Find("Kp").has_value());
  // CheckUnreadKeys reports each entry Find never matched, using the base name, shows one warning
  // box with the count and returns that count.
  EXPECT_EQ(CheckUnreadKeys("/d/a.cfg", list, report), 1);
  ASSERT_EQ(report.statuses.size(), 1u);
  EXPECT_EQ(report.statuses[0], std::make_pair(1, std::string("a.cfg Misspelled or duplicate key in line: PID:KP=6")));
  EXPECT_EQ(report.warningBoxes, std::vector<std::string>{"a.cfg has 1 errors."});
  // The marks are cleared: a second report finds nothing and shows no box.
  EXPECT_EQ(CheckUnreadKeys("/d/a.cfg", list, report), 0);
  EXPECT_EQ(report.warningBoxes.size(), 1u);
}

TEST(ConfigFileTest, FileResults) {
  namespace fs = std::filesystem;
  RecordingReporter report;
  ConfigList list;
  list.Add("OLD", "1");
  // Both failing results shown here empty the list first, so the stale OLD entry does not survive.
  EXPECT_EQ(ParseConfigFile("", list, report), kParseNoFileName);
  EXPECT_TRUE(list.Empty());
  list.Add("OLD", "1");
  const fs::path dir = fs::temp_directory_path() / ("sorbex-grammar-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  EXPECT_EQ(ParseConfigFile((dir / "none.cfg").string(), list, report), kParseNoFile);
  EXPECT_TRUE(list.Empty());
  fs::create_directories(dir);
  // Blanks around '=' are trimmed and lookup ignores case, so key a finds A's value 1.
  std::ofstream(dir / "a.cfg") << "A = 1\n";
  EXPECT_EQ(ParseConfigFile((dir / "a.cfg").string(), list, report), kParseOk);
  EXPECT_EQ(list.Find("a"), "1");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sorbex::config

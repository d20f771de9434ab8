/*
 * Checks the typed readers and overrides on a parsed ConfigList. Get readers write the default
 * when the key is missing or its text does not convert to the whole type. Override readers leave
 * the target as it was in those cases. A key whose value failed to convert still counts as read.
 */
#include <gtest/gtest.h>

#include "RecordingReporter.h"
#include "config/ConfigFile.h"

namespace sorbex::config {
namespace {

// Parses text as if it were read from t.cfg. The reporter's messages are dropped, so only the
// resulting list matters.
ConfigList Parse(const char* text) {
  RecordingReporter report;
  ConfigList list;
  ParseConfigText(text, "t.cfg", list, report);
  return list;
}

struct ReaderCase {
  const char* line;
  int integer;
  double real;
};

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// Defaults: integer 7, real 40.1.
TEST_P(ReaderTest, ConvertsOnlyWholeValues) {
  const ReaderCase& c = GetParam();
  ConfigList list = Parse(c.line);
  // The targets start at -1, not at the defaults, so each expectation shows that the reader wrote
  // the default itself.
  int i = -1;
  double d = -1;
  GetConfigInteger(list, "V", i, 7);
  EXPECT_EQ(i, c.integer);
  GetConfigFloat(list, "V", d, 40.1);
  EXPECT_DOUBLE_EQ(d, c.real);
}

// 12.5 and 1e3 are refused as integers but read as reals. 0x10, nan and an empty value are refused
// by both readers. 99999999999 does not fit the integer, so it keeps 7. W=5 leaves V missing.
INSTANTIATE_TEST_SUITE_P(Values, ReaderTest,
                         ::testing::Values(ReaderCase{"V=12", 12, 12}, ReaderCase{"V = -3 ; c", -3, -3},
                                           ReaderCase{"V=12.5", 7, 12.5}, ReaderCase{"V=1e3", 7, 1000},
                                           ReaderCase{"V=abc", 7, 40.1}, ReaderCase{"V=", 7, 40.1},
                                           ReaderCase{"V=nan", 7, 40.1}, ReaderCase{"V=0x10", 7, 40.1},
                                           ReaderCase{"V=99999999999", 7, 99999999999.0},
                                           ReaderCase{"W=5", 7, 40.1}));

TEST(ConfigReaderTest, AValueThatDoesNotConvertKeepsTheDefaultAndCountsAsRead) {
  ConfigList list = Parse("COIL CENTER=abc\n");
  double center = 0;
  GetConfigFloat(list, "COIL CENTER", center, 40.1);
  EXPECT_DOUBLE_EQ(center, 40.1);
  RecordingReporter report;
  EXPECT_EQ(CheckUnreadKeys("t.cfg", list, report), 0);
  EXPECT_TRUE(report.statuses.empty());
}

TEST(ConfigReaderTest, StringsAlwaysConvertButNotWhenEmpty) {
  ConfigList list = Parse("S=some text\nE=\n");
  std::string s;
  // The lookup of s finds S, because keys match regardless of case.
  GetConfigString(list, "s", s, "def");
  EXPECT_EQ(s, "some text");
  GetConfigString(list, "E", s, "def");
  EXPECT_EQ(s, "def");
  GetConfigString(list, "missing", s, "");
  EXPECT_EQ(s, "");
}

TEST(ConfigReaderTest, OverridesKeepTheTargetUnlessTheValueIsValid) {
  // The [PROPERTIES] header prefixes the keys after it, giving PROPERTIES:CENTER and the others.
  ConfigList list = Parse("[PROPERTIES]\nCENTER=41.5\nCC=bad\nNAME=x\n");
  double center = 40.1;
  double cc = 19.9;
  std::string name = "keep";
  OverrideConfigFloat(list, "PROPERTIES:CENTER", center);
  OverrideConfigFloat(list, "PROPERTIES:CC", cc);
  OverrideConfigString(list, "PROPERTIES:NAME", name);
  EXPECT_DOUBLE_EQ(center, 41.5);
  EXPECT_DOUBLE_EQ(cc, 19.9);
  EXPECT_EQ(name, "x");
  ConfigList empty;
  OverrideConfigString(empty, "PROPERTIES:NAME", name);
  EXPECT_EQ(name, "x");
}

}  // namespace
}  // namespace sorbex::config

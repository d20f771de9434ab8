// Replies and commands of the platform channel as texts.
#include <gtest/gtest.h>

#include "services/PlatformText.h"

namespace sorbex::services {
namespace {

// A short name so the expected vectors below read as rows.
constexpr double N = NotSetValue;

struct ReplyCase {
  const char* reply;
  int n;
  std::vector<double> values;
};

// ParseReply returns n+1 values, padded with NotSetValue. Items split on commas or blanks and stop
// at ';'. A quoted number counts, while a quoted word, nan, inf, hex and -99999999 become
// NotSetValue. A negative n yields an empty vector.
TEST(ParseReplyTest, CommasBlanksAndMissingItems) {
  const ReplyCase cases[] = {
      {"3,6,100.000;", 2, {3, 6, 100}},
      {"3,6,100.000;", 3, {3, 6, 100, N}},
      {"7 0 300.0", 2, {7, 0, 300}},
      {"7,0,300.0", 2, {7, 0, 300}},
      {"1, 2 ,3", 2, {1, 2, 3}},
      {"abc,2", 1, {N, 2}},
      {"\"a b\",5", 1, {N, 5}},
      {"\"12\" 5", 1, {12, 5}},
      {"", 1, {N, N}},
      {";5", 0, {N}},
      {"1;2", 1, {1, N}},
      {"nan,inf,0x10", 2, {N, N, N}},
      {"-99999999,4", 1, {N, 4}},
      {"1,2", -1, {}},
  };
  for (const ReplyCase& c : cases) EXPECT_EQ(services::ParseReply(c.reply, c.n), c.values) << c.reply << " n=" << c.n;
}

// CommandItems splits on runs of blanks and drops everything from ';' on. NumberItem and
// IntegerItem return nullopt past the end, on a word, or when the integer would not fit (1e12).
TEST(CommandItemsTest, ItemsAreBoundsChecked) {
  const auto items = services::CommandItems("FORCE  FIELD 10000 50 0.9 1;ignored");
  EXPECT_EQ(items, (std::vector<std::string>{"FORCE", "FIELD", "10000", "50", "0.9", "1"}));
  EXPECT_EQ(services::NumberItem(items, 2), 10000);
  EXPECT_EQ(services::IntegerItem(items, 4), 0);  // the fraction is dropped
  EXPECT_EQ(services::NumberItem(items, 6), std::nullopt);
  EXPECT_EQ(services::IntegerItem(items, 99), std::nullopt);
  EXPECT_EQ(services::IntegerItem(items, 1), std::nullopt);
  EXPECT_EQ(services::IntegerItem(services::CommandItems("X 1e12"), 1), std::nullopt);
}

// NarrowTo8Bit keeps characters that fit one byte and puts one '?' per wider character or per
// broken byte; Latin1ToUtf8 widens back.
TEST(NarrowTest, CharactersThatDoNotFitInEightBitsBecomeQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"TEMP 300 10 0", "TEMP 300 10 0"},
      {"SAMPLE \xC3\xA9", "SAMPLE \xE9"},          // é fits in 8 bits
      {"\xE2\x82\xAC 5", "? 5"},                   // € does not
      {"\xF0\x9F\x98\x80!", "?!"},                 // nor does a four-byte character
      {"\xFF\xC3", "??"},                          // broken UTF-8
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(services::NarrowTo8Bit(in), out) << in;
  EXPECT_EQ(services::Latin1ToUtf8("\xE9?"), "\xC3\xA9?");
}

}  // namespace
}  // namespace sorbex::services

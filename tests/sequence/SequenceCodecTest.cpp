/*
 * Checks the sequence-line codec's free functions and its `TokenReader`: number formatting and
 * parsing, integer parsing that truncates and range-checks, tokens that are plain words or
 * double-quoted runs, item lists split at commas and blanks, prefixes compared without case, and
 * the checks on text fields and line length. Each test calls the functions directly, with no
 * fixture.
 */
#include <gtest/gtest.h>

#include "sequence/SequenceCodec.h"

namespace sorbex::sequence {
namespace {

TEST(SequenceCodecTest, NumbersKeepFifteenDigitsAndAPoint) {
  EXPECT_EQ(FormatNumber(1234567), "1234567");
  EXPECT_EQ(FormatNumber(0.1), "0.1");
  // 1234.56789012345 has fifteen significant digits and must come back unchanged.
  EXPECT_EQ(FormatNumber(1234.56789012345), "1234.56789012345");
  EXPECT_EQ(FormatNumber(-2.5), "-2.5");
  // Whatever form `FormatNumber` picks for 1e-7, parsing it must give back the identical double.
  EXPECT_EQ(ParseNumber(FormatNumber(1e-7)), 1e-7);
}

TEST(SequenceCodecTest, IntegersDropTheFractionAndRefuseWhatDoesNotFit) {
  // The fraction is cut toward zero (2.7 to 2, -2.7 to -2) and the whole 32-bit range is accepted.
  // `-2147483647 - 1` writes the minimum without an out-of-range literal.
  EXPECT_EQ(ParseInteger("2.7"), 2);
  EXPECT_EQ(ParseInteger("-2.7"), -2);
  EXPECT_EQ(ParseInteger("2147483647"), 2147483647);
  EXPECT_EQ(ParseInteger("-2147483648"), -2147483647 - 1);
  // One past the maximum, exponent forms out of range, non-finite words, comma decimals, letters
  // and empty text all give no value.
  for (const char* bad : {"2147483648", "3e9", "-1e12", "nan", "inf", "-infinity", "1,5", "x", ""}) {
    EXPECT_FALSE(ParseInteger(bad).has_value()) << bad;
  }
  // `ParseNumber` refuses non-finite text, overflow (1e400), hex, comma decimals and trailing
  // units.
  for (const char* bad : {"nan", "INF", "1e400", "0x10", "1,5", "5Oe"}) EXPECT_FALSE(ParseNumber(bad).has_value()) << bad;
}

TEST(SequenceCodecTest, TextTokensAreWordsOrQuotedRuns) {
  TokenReader in("  word \"two words, with commas\"  \"\" 5");
  EXPECT_EQ(in.Text(), "word");
  // `PeekText` does not consume, so the next `Text` returns the same quoted run.
  EXPECT_EQ(in.PeekText(), "two words, with commas");
  EXPECT_EQ(in.Text(), "two words, with commas");
  // An empty quoted token is a value (the empty string), unlike the missing token at the end.
  EXPECT_EQ(in.Text(), "");
  EXPECT_EQ(in.Integer(), 5);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.Text().has_value());
}

TEST(SequenceCodecTest, AnOpenQuoteOrALineBreakIsRefused) {
  TokenReader open("\"no end");
  EXPECT_FALSE(open.Text().has_value());
  // A failed open quote still consumes the rest of the input.
  EXPECT_TRUE(open.AtEnd());
  TokenReader brokenQuoted("\"one\ntwo\" 1");
  // A line break inside quotes is refused, as is a carriage return in a plain word.
  EXPECT_FALSE(brokenQuoted.Text().has_value());
  TokenReader brokenWord("one\r 1");
  EXPECT_FALSE(brokenWord.Text().has_value());
}

TEST(SequenceCodecTest, ReadersConsumeTheirTokenEvenWhenItDoesNotConvert) {
  TokenReader in("x 4");
  // "x" fails to convert but is still consumed, so the next call reads 4. A caller cannot retry
  // one token as another type.
  EXPECT_FALSE(in.Number().has_value());
  EXPECT_EQ(in.Number(), 4.0);
}

TEST(SequenceCodecTest, ItemListsSplitAtCommasAndBlanks) {
  // Blanks around items and the empty item between doubled commas are dropped.
  EXPECT_EQ(SplitItems(" 1, 2 ,,3 "), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(NumberItems({"1", "2.5"}), (std::vector<double>{1, 2.5}));
  // An empty list, or any item that does not convert, gives no list at all rather than a partial
  // one.
  EXPECT_FALSE(NumberItems({}).has_value());
  EXPECT_FALSE(NumberItems({"1", "two"}).has_value());
}

TEST(SequenceCodecTest, PrefixesCompareWithoutCase) {
  EXPECT_TRUE(StartsWithIgnoreCase("amp 5", "AMP"));
  EXPECT_TRUE(StartsWithIgnoreCase("Srx2AD", "SRX"));
  EXPECT_FALSE(StartsWithIgnoreCase("AM", "AMP"));
}

TEST(SequenceCodecTest, TextFieldsThatALineCannotCarryAreNamed) {
  EXPECT_EQ(TextFieldProblem("plain, with comma", "comment"), "");
  EXPECT_EQ(TextFieldProblem("say \"hi\"", "comment"), "The comment cannot contain a double quote or a line break.");
  EXPECT_NE(TextFieldProblem("two\nlines", "title"), "");
  EXPECT_NE(TextFieldProblem("cr\r", "title"), "");
  // A line of exactly `kMaxSequenceLine` characters passes; one more character fails.
  EXPECT_EQ(LineLengthProblem(std::string(kMaxSequenceLine, 'x')), "");
  EXPECT_NE(LineLengthProblem(std::string(kMaxSequenceLine + 1, 'x')), "");
}

}  // namespace
}  // namespace sorbex::sequence

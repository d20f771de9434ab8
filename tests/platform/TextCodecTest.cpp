/*
 * Checks TextCodec's conversions. FormatG writes up to 15 significant digits: in fixed form from
 * 1E-5 up to below 1E15, and with a capital-E exponent outside that. FormatFixed has no negative
 * zero. ParseDouble, ParseInt32, ParseInt64 and ParseHex32 accept plain text, with blanks around
 * decimal input, and refuse anything else or anything out of range. DateTime is written in several
 * forms and converted to and from epoch seconds.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorbex::platform {
namespace {

struct GCase {
  double value;
  const char* text;
};

TEST(TextCodec, FormatGWritesTheSystemsRealForms) {
  // 1.0/3.0 keeps 15 significant digits, 2.0/3.0 rounds its last digit up to 7, and 0.1+0.2 reads
  // 0.3 because 15 digits hide the binary error.
  const GCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {300.0, "300"},
      {0.1, "0.1"},
      {1e-5, "0.00001"},
      {-1.5e-5, "-0.000015"},
      {9.99999e-6, "9.99999E-6"},
      {1e-6, "1E-6"},
      {2.5e-7, "2.5E-7"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {2.5e20, "2.5E20"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {-99999999.0, "-99999999"},
      {0.1 + 0.2, "0.3"},
      {123.456, "123.456"},
      {1e300, "1E300"},
      {5e-324, "4.94065645841247E-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatG(c.value), c.text) << c.value;
}

TEST(TextCodec, FormatGHandlesNonFiniteAndPrecision) {
  EXPECT_EQ(FormatG(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatG(-std::numeric_limits<double>::infinity()), "-INF");
  // The second argument is the number of significant digits.
  EXPECT_EQ(FormatG(3.14159265, 4), "3.142");
  // At precision 3, 123456 has exponent 5, which is not below 3, so it takes exponent form:
  // 1.23E5.
  EXPECT_EQ(FormatG(123456.0, 3), "1.23E5");
}

TEST(TextCodec, FormatGRoundTripsFifteenDigits) {
  for (double v : {1.23456789012345, -9.87654321098765e-3, 4.2e-9, 6.02214076e23, 299792458.0}) {
    const auto back = ParseDouble(FormatG(v));
    ASSERT_TRUE(back.has_value()) << FormatG(v);
    // The tolerance is relative, 1e-14 of the value, since only 15 digits are written.
    EXPECT_NEAR(*back, v, std::fabs(v) * 1e-14);
  }
}

TEST(TextCodec, FormatFixedIsLocaleFreeAndHasNoNegativeZero) {
  EXPECT_EQ(FormatFixed(12.3456, 3), "12.346");
  // -0.0001 rounds to -0.000, which is written without the sign.
  EXPECT_EQ(FormatFixed(-0.0001, 3), "0.000");
  EXPECT_EQ(FormatFixed(2.0, 0), "2");
}

TEST(TextCodec, ParseDoubleAcceptsNumbersAndRefusesTheRest) {
  const std::pair<const char*, double> good[] = {
      {"1", 1}, {" 2.5 ", 2.5}, {"+3", 3}, {"-4e-3", -4e-3}, {"1E-6", 1e-6}, {".5", 0.5}, {"-.5", -0.5}, {"5.", 5},
  };
  for (const auto& [text, value] : good) {
    ASSERT_TRUE(ParseDouble(text).has_value()) << text;
    EXPECT_DOUBLE_EQ(*ParseDouble(text), value) << text;
  }
  // The refusals include NaN and infinity words, hex floats, a comma decimal, a second point,
  // overflow such as 1e400, and stray signs or letters.
  for (const char* bad : {"", " ", "nan", "NaN", "inf", "-inf", "infinity", "0x1p3", "1,5", "1.5.2", "1e400",
                          "+-1", "--1", "12abc", "e5"}) {
    EXPECT_FALSE(ParseDouble(bad).has_value()) << bad;
  }
}

TEST(TextCodec, ParseIntegersCheckRange) {
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseInt32(" +7 "), 7);
  // 2147483648 is one past INT32_MAX, and -2147483649 is one below INT32_MIN.
  for (const char* bad : {"2147483648", "-2147483649", "1.0", "", "0x10", "7 7"}) {
    EXPECT_FALSE(ParseInt32(bad).has_value()) << bad;
  }
  EXPECT_EQ(ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseHex32("0000001e"), 30u);
  EXPECT_EQ(ParseHex32("FFFFFFFF"), 0xFFFFFFFFu);
  // Nine hex digits exceed 32 bits.
  EXPECT_FALSE(ParseHex32("100000000").has_value());
  EXPECT_FALSE(ParseHex32("-1").has_value());
}

TEST(TextCodec, DateAndTimeForms) {
  const DateTime afternoon{2026, 3, 7, 14, 7, 9, 250};
  EXPECT_EQ(FormatDateMdy(afternoon), "03/07/2026");
  // The 12-hour form has no leading zero on the hour and uses lower-case am and pm; hour 0 is 12
  // am and hour 12 is 12 pm.
  EXPECT_EQ(FormatTime12(afternoon), "2:07 pm");
  EXPECT_EQ(FormatTime12(DateTime{2026, 3, 7, 0, 5, 0, 0}), "12:05 am");
  EXPECT_EQ(FormatTime12(DateTime{2026, 3, 7, 12, 0, 0, 0}), "12:00 pm");
  EXPECT_EQ(FormatDateTime(afternoon), "2026-03-07 14:07:09");
  EXPECT_EQ(FormatTimeOfDay(afternoon), "14:07:09");
}

TEST(TextCodec, DateTimeEpochRoundTrip) {
  const DateTime leap{2024, 2, 29, 23, 59, 59, 0};
  EXPECT_EQ(DateTime::FromEpochSeconds(leap.ToEpochSeconds()), leap);
  // One second past 23:59:59 on the leap day lands at midnight on the first of the next month.
  EXPECT_EQ(DateTime::FromEpochSeconds(leap.ToEpochSeconds() + 1), (DateTime{2024, 3, 1, 0, 0, 0, 0}));
  // Epoch seconds count from the Unix epoch, so its first instant is 0.
  EXPECT_EQ((DateTime{1970, 1, 1, 0, 0, 0, 0}).ToEpochSeconds(), 0);
}

}  // namespace
}  // namespace sorbex::platform

/*
 * Checks Format, a printf-style formatter, on the conversions the system's texts use. Flags, width
 * and precision are covered. A missing or mismatched argument gives empty or converted text
 * instead of throwing.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

namespace sorbex::platform {
namespace {

TEST(Format, ConversionsOfTheSystemsTexts) {
  // %g writes small exponents with a capital E and no padding, as 1E-6, and accepts an int
  // argument.
  EXPECT_EQ(Format("AC nulling %g max %g Oe %g Hz", 10.0, 1e-6, 1000), "AC nulling 10 max 1E-6 Oe 1000 Hz");
  EXPECT_EQ(Format("%s RawData,%d,%g", "AC", 7, 0.25), "AC RawData,7,0.25");
  EXPECT_EQ(Format("QMap %.2d", 3), "QMap 03");
  EXPECT_EQ(Format("%.3f", 1.23456), "1.235");
  // %f without a precision gives two decimals here, not six.
  EXPECT_EQ(Format("%f", 2.0), "2.00");
  EXPECT_EQ(Format("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042");
  EXPECT_EQ(Format("%x %X %.4x", 255, 255, 10), "ff FF 000a");
  EXPECT_EQ(Format("100%% done"), "100% done");
  EXPECT_EQ(Format("%d", true), "1");
}

TEST(Format, MismatchedOrMissingArgumentsNeverThrow) {
  // A missing argument leaves its conversion empty, while the literal space stays.
  EXPECT_EQ(Format("%d %d", 1), "1 ");
  EXPECT_EQ(Format("%g", 3), "3");
  EXPECT_EQ(Format("%d", 2.9), "2");
  EXPECT_EQ(Format("%s", 0.5), "0.5");
  // An unknown conversion and a trailing % are copied as written.
  EXPECT_EQ(Format("%q"), "%q");
  EXPECT_EQ(Format("tail %"), "tail %");
}

}  // namespace
}  // namespace sorbex::platform

/*
 * Tests FormatEmergencyText, which fills printf-style placeholders in a description line from an
 * 8-byte emergency record, and FillPlaceholders, which fills them from a list of integer or
 * floating values. The cases show that one placeholder takes the 32-bit word in bytes 4–7, two
 * take the little-endian 16-bit words in bytes 4–5 and 6–7, and three or four take single bytes
 * from byte 0. Conversions such as %s and %n stay as text. A directive that can't be filled, or
 * five placeholders, leaves the whole line unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bus/EmergencyText.h"

namespace sorbex::bus {
namespace {

using Record = std::array<std::uint8_t, 8>;

// Writes word little-endian into bytes 4–7 of a record whose first bytes default to 0x00, 0xFF, 5.
Record WithWord(std::uint32_t word, Record r = {0x00, 0xFF, 5, 0, 0, 0, 0, 0}) {
  for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(word >> (8 * i));
  return r;
}

// Carries the float's bit pattern as the word, so a float-form directive can read it back.
Record WithFloat(float f) {
  std::uint32_t word = 0;
  std::memcpy(&word, &f, 4);
  return WithWord(word);
}

struct TextCase {
  const char* name;
  const char* line;
  Record bytes;
  const char* expected;
};

class EmergencyTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(EmergencyTextTest, FillsOnlyWhatItKnows) {
  const TextCase& c = GetParam();
  EXPECT_EQ(FormatEmergencyText(c.line, c.bytes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EmergencyTextTest,
    ::testing::Values(
        TextCase{"LongIntegerLosesItsL", "{8,1} Following error %ld", WithWord(85), "{8,1} Following error 85"},
        TextCase{"OneSignedInteger", "Offset %d", WithWord(0xFFFFFFFF), "Offset -1"},
        TextCase{"OneUnsigned", "Offset %u", WithWord(0xFFFFFFFF), "Offset 4294967295"},
        TextCase{"OneFloat", "Temp %f K", WithFloat(4.5f), "Temp 4.500000 K"},
        TextCase{"ScientificFloat", "T=%e", WithFloat(1234.5f), "T=1.234500e+03"},
        // Only "%e", "%f" or "%g" written directly mark the float form; otherwise the value is an
        // integer, which a float directive does not take.
        TextCase{"PrecisionHidesTheFloatForm", "T=%.2e", WithFloat(1234.5f), "T=%.2e"},
        TextCase{"GeneralFloat", "T=%g", WithFloat(0.25f), "T=0.25"},
        TextCase{"TwoWords", "Levels %d and %d", Record{0, 0xFF, 6, 0, 0x10, 0x27, 0x20, 0x4E},
                 "Levels 10000 and 20000"},
        TextCase{"ThreeBytes", "%d %d %d", Record{0x00, 0xFF, 7, 1, 2, 3, 4, 5}, "0 255 7"},
        TextCase{"FourBytesInHex", "%x %X %02u %i", Record{0xAB, 0xCD, 7, 9, 0, 0, 0, 0}, "ab CD 07 9"},
        TextCase{"FlagsAndWidths", "[%5d|%-5d]", Record{0, 0xFF, 6, 0, 12, 0, 34, 0}, "[   12|34   ]"},
        TextCase{"AlternateHex", "%#x", WithWord(85), "0x55"},
        TextCase{"PlusSign", "%+d", WithWord(85), "+85"},
        TextCase{"StringIsLeftAsText", "%s here", WithWord(85), "%s here"},
        TextCase{"StoreCountIsLeftAsText", "count %n", WithWord(85), "count %n"},
        TextCase{"MixedUnknownAndKnown", "%s %d", Record{0, 0xFF, 6, 0, 3, 0, 4, 0}, "%s 3"},
        TextCase{"HugeWidthIsLeftAsText", "%999999d", WithWord(1), "%999999d"},
        TextCase{"TrailingPercent", "100%", WithWord(1), "100%"},
        TextCase{"FloatDirectiveWithIntegerFails", "V %08.3f", WithFloat(1.5f), "V %08.3f"},
        TextCase{"FiveIsLeftAlone", "%d %d %d %d %d", WithWord(1), "%d %d %d %d %d"},
        TextCase{"NoPlaceholder", "{1,0} Power on", WithWord(1), "{1,0} Power on"}),
    [](const auto& p) { return std::string(p.param.name); });

// FillPlaceholders returns no value when there are too few values or a value is of the wrong kind.
// "%-8.1e" on -2.5 gives "-2.5e+00", which is already 8 characters wide, so no padding is added.
TEST(FillPlaceholders, FailsWhenAValueIsMissingOrOfTheOtherKind) {
  const PlaceholderValue one[] = {std::int64_t{1}};
  EXPECT_FALSE(FillPlaceholders("%d %d", one).has_value());
  EXPECT_FALSE(FillPlaceholders("%f", one).has_value());
  const PlaceholderValue real[] = {2.5};
  EXPECT_FALSE(FillPlaceholders("%d", real).has_value());
  EXPECT_EQ(FillPlaceholders("%06.2f|%-8.1e|", std::vector<PlaceholderValue>{2.5, -2.5}),
            std::optional<std::string>("002.50|-2.5e+00|"));
}

}  // namespace
}  // namespace sorbex::bus

/*
 * Checks TracePhasor, which posts one formatted line to the trace sink when the mask shares a bit
 * with the debug mode. It calls nothing when the sink is empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dc/PhasorTrace.h"

namespace sorbex::dc {
namespace {

struct MaskCase {
  int debugMode;
  int mask;
  bool posted;
};

class PhasorMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PhasorMaskTest, PostsWhenTheMaskSharesABitWithTheDebugMode) {
  std::vector<std::string> lines;
  const PhasorTrace trace{GetParam().debugMode, [&lines](std::string s) { lines.push_back(std::move(s)); }};
  TracePhasor(trace, GetParam().mask, "Coil", TComplex{0.123456789, -2.5e-9});
  if (GetParam().posted) {
    // Parts print with six significant digits and an uppercase exponent.
    EXPECT_EQ(lines, std::vector<std::string>{"Phasor, Coil, 0.123457, -2.5E-9"});
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

// A debug mode of -1 has every bit set, so it posts for any mask. The values 4 and 3 share no bit,
// so nothing is posted.
INSTANTIATE_TEST_SUITE_P(Values, PhasorMaskTest,
                         ::testing::Values(MaskCase{0, 1, false}, MaskCase{1, 1, true}, MaskCase{2, 1, false},
                                           MaskCase{3, 2, true}, MaskCase{-1, 2, true}, MaskCase{4, 3, false}));

// An empty sink would throw std::bad_function_call if it were called.
TEST(PhasorTraceTest, WithoutASinkNothingIsCalled) {
  const PhasorTrace trace{1, {}};
  EXPECT_NO_THROW(TracePhasor(trace, 1, "Raw Signal", 1.5));
  EXPECT_NO_THROW(TracePhasor(PhasorTrace{}, 1, "Raw Signal", TComplex{1, 2}));
}

TEST(PhasorTraceTest, RealValueIsTracedWithZeroImaginaryPart) {
  std::vector<std::string> lines;
  const PhasorTrace trace{1, [&lines](std::string s) { lines.push_back(std::move(s)); }};
  // The value 1000.0 prints as 1000, with no decimal point, and its imaginary part prints as 0.
  TracePhasor(trace, 1, "Frequency", 1000.0);
  EXPECT_EQ(lines, std::vector<std::string>{"Phasor, Frequency, 1000, 0"});
}

}  // namespace
}  // namespace sorbex::dc

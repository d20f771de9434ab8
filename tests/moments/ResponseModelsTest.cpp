/*
 * Checks the response and correction models against hand-computed values: delay, coil and pole
 * responses, board response, copper resistivity, coil shrinkage, motion amplitude correction,
 * amplitude-table lookup and the image response with its input guard. Most checks are
 * value-parameterised suites, and each case struct holds its inputs and expected result, so a new
 * case is one more row. Each test takes default calibrations from a fresh Calibrations, changes
 * only the fields under test, and then calls the model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "MomentFixture.h"
#include "dc/ResponseModels.h"

namespace sorbex::dc {
namespace {

using moments_test::Calibrations;

// Compares the real and imaginary parts separately, so the tolerance applies to each component
// rather than to the magnitude of the difference.
void ExpectNear(const TComplex& actual, const TComplex& expected, double tolerance) {
  EXPECT_NEAR(actual.R, expected.R, tolerance);
  EXPECT_NEAR(actual.I, expected.I, tolerance);
}

// The phase is delay × frequency in turns. For example, 1e-3 s × 250 Hz = 0.25 turn, which gives
// (0, -1), and 5e-4 s × 1000 Hz = 0.5 turn, which gives (-1, 0). A zero delay must give exactly
// (1, 0), so that row uses a tolerance of 0.
TEST(ResponseModelsTest, DelayAndCoilResponseTurnByTwoPiDelayFrequency) {
  ExpectNear(DelayResponse(1e-3, 250), {0, -1}, 1e-15);
  ExpectNear(CoilResponse(1e-3, 250), {0, -1}, 1e-15);
  ExpectNear(CoilResponse(0, 5000), {1, 0}, 0);
  ExpectNear(CoilResponse(5e-4, 1000), {-1, 0}, 1e-15);
}

// A positive order divides the gain by (1 + i f / pole)^order, a negative order multiplies by it,
// and order 0 leaves the gain alone. For example, order -1 with gain 2 gives 2(1 + i) = (2, 2),
// and order -2 at f = -100 gives (1 - i)^2 = (0, -2).
struct PoleCase {
  int order;
  double pole;
  double f;
  double gain;
  TComplex expected;
};

class PoleTest : public ::testing::TestWithParam<PoleCase> {};

TEST_P(PoleTest, DividesOrMultipliesByOnePlusIfOverFp) {
  const auto& c = GetParam();
  ExpectNear(PoleResponse(c.order, c.pole, c.f, c.gain), c.expected, 1e-15);
}

// (1 + i)^-1 = (0.5, -0.5); (1 + i)^-2 = (0, -0.5); a pole not above 0 counts as 1e8.
INSTANTIATE_TEST_SUITE_P(Values, PoleTest,
                         ::testing::Values(PoleCase{0, 100, 100, 3, {3, 0}}, PoleCase{1, 100, 100, 1, {0.5, -0.5}},
                                           PoleCase{2, 100, 100, 2, {0, -1}}, PoleCase{-1, 100, 100, 2, {2, 2}},
                                           PoleCase{-2, 100, -100, 1, {0, -2}}, PoleCase{1, 0, 1e8, 1, {0.5, -0.5}},
                                           PoleCase{1, -5, 1e8, 1, {0.5, -0.5}}));

TEST(ResponseModelsTest, DefaultBoardResponseAt40HzIsOneMinus4e7I) {
  const Calibrations cal;
  // The 1e12 Hz pole and turn move the imaginary part by about 2e-10.
  ExpectNear(BoardResponse(cal.sorbex, 1, 40), {1, -4e-7}, 1e-9);
}

// The roll acts as a first-order pole here: 2000 Hz / 1000 = 2, so the gain of 2 is divided by 1 +
// 2i.
TEST(ResponseModelsTest, BoardResponseCarriesGainRollAndDelay) {
  Calibrations cal;
  cal.sorbex.SystemGain = 2;
  cal.sorbex.SystemRoll = 1000;
  cal.sorbex.SystemDelay = 2.5e-4;  // half a turn at 2 kHz
  // 2 / (1 + 2i) = (0.4, -0.8), turned by 180 degrees.
  ExpectNear(BoardResponse(cal.sorbex, 1, 2000), {-0.4, 0.8}, 1e-7);
}

// Expected values are resistivities scaled so that 273 K gives 1. The 400 K and 500 K rows expect
// the same value, and a negative RRR gives values many orders of magnitude smaller.
struct CopperCase {
  double rrr;
  double field;
  double temperature;
  double expected;
};

class CopperTest : public ::testing::TestWithParam<CopperCase> {};

TEST_P(CopperTest, ResistivityRelativeTo273K) {
  const auto& c = GetParam();
  // The tolerance scales with the expected value, so even the 1e-10 results are checked to about
  // twelve significant digits.
  EXPECT_NEAR(CopperResistivity(c.rrr, c.field, c.temperature), c.expected, std::fabs(c.expected) * 1e-12);
}

// Independent evaluations of the same series; G = S(0.6825) = 1.0003687683995184, and
// T <= N (16.2 K for RRR 100) gives G / RRR.
INSTANTIATE_TEST_SUITE_P(
    Values, CopperTest,
    ::testing::Values(CopperCase{100, 0, 273, 1}, CopperCase{100, 0, 300, 1.1196421113705575},
                      CopperCase{100, 0, 400, 1.4566528324663206}, CopperCase{100, 0, 500, 1.4566528324663206},
                      CopperCase{100, 0, 10, 1.0003687683995184 / 100}, CopperCase{100, 0, 16, 1.0003687683995184 / 100},
                      CopperCase{100, 0, 30, 0.014665901587449511}, CopperCase{100, 0, 50, 0.04478404220627671},
                      CopperCase{150, 0, 77, 0.1321807931450516}, CopperCase{1000, 0, 40, 0.021532581580656632},
                      CopperCase{110, 50000, 10, 0.021597611226194375}, CopperCase{-150, 0, 300, 1.72760777784477e-08},
                      CopperCase{-150, 10000, 4, 1.2341290361497636e-10}, CopperCase{100, -50000, 10, 0.023757372348813813}));

// Flipping the field's sign gives exactly the same result, and a 50000 field at 10 K raises the
// resistivity above its zero-field value.
TEST(ResponseModelsTest, MagnetoresistanceIsEvenInTheField) {
  EXPECT_DOUBLE_EQ(CopperResistivity(100, 50000, 10), CopperResistivity(100, -50000, 10));
  EXPECT_GT(CopperResistivity(100, 50000, 10), CopperResistivity(100, 0, 10));
}

struct ShrinkageCase {
  double shrinkage;
  double temperature;
  double expected;
};

class ShrinkageTest : public ::testing::TestWithParam<ShrinkageCase> {};

// Only the real part carries the factor, and the imaginary part must be exactly zero.
TEST_P(ShrinkageTest, FactorBelow300K) {
  Calibrations cal;
  cal.coil->Shrinkage = GetParam().shrinkage;
  const TComplex c = ShrinkageFactor(*cal.coil, GetParam().temperature);
  EXPECT_NEAR(c.R, GetParam().expected, 1e-15);
  EXPECT_EQ(c.I, 0);
}

// The factor is 1 when shrinkage is 0 or the temperature is 0, 300 K or above, or NotSetValue.
// Only the rows with nonzero shrinkage between 0 and 300 K scale it down.
INSTANTIATE_TEST_SUITE_P(Values, ShrinkageTest,
                         ::testing::Values(ShrinkageCase{0, 100, 1}, ShrinkageCase{1, 300, 1}, ShrinkageCase{1, 350, 1},
                                           ShrinkageCase{1, 0, 1}, ShrinkageCase{1, NotSetValue, 1},
                                           ShrinkageCase{1, 100, 0.9917697842770371},
                                           ShrinkageCase{2.5, 4, 0.9763109262228893}));

struct MotionCase {
  double resonance;
  double frequency;
  double massArmature;
  double massMagnet;
  double expected;
};

class MotionTest : public ::testing::TestWithParam<MotionCase> {};

// Each case is checked at three amplitudes against one expected value, so in these rows the
// correction depends only on resonance, frequency and the two masses. The expected values stay
// between 0.98 and 1.02.
TEST_P(MotionTest, CorrectionStaysWithinTwoPercent) {
  Calibrations cal;
  const auto& c = GetParam();
  cal.motor.Resonance = c.resonance;
  cal.motor.MassArmature = c.massArmature;
  cal.motor.MassMagnet = c.massMagnet;
  for (double amplitude : {0.04, 2.0, 5.0}) {
    const TComplex v = MotionAmplitudeCorrection(cal.motor, c.frequency, amplitude);
    EXPECT_NEAR(v.R, c.expected, 1e-15);
    EXPECT_EQ(v.I, 0);
  }
}

// At resonance (and 0.929 < r < 1.09) r counts as 0.929; masses that add to 0 give no correction.
INSTANTIATE_TEST_SUITE_P(Values, MotionTest,
                         ::testing::Values(MotionCase{5, 40, 28, 8800, 0.9967779288123647},
                                           MotionCase{80, 40, 28, 8800, 1.001057242108443},
                                           MotionCase{40, 40, 28, 8800, 0.98}, MotionCase{39, 40, 28, 8800, 0.98},
                                           MotionCase{40, 40, 1000, 0, 0.98}, MotionCase{5, 40, -1000, 1010, 1.02},
                                           MotionCase{5, 40, 0, 8800, 1}, MotionCase{5, 40, 0, 0, 1},
                                           MotionCase{5, 40, -28, 0, 1}));

// The default calibration's masses pass this check, and zeroing both of them fails it.
TEST(ResponseModelsTest, MotorMassesUsableOnlyWithAPositiveSum) {
  Calibrations cal;
  EXPECT_TRUE(MotorMassesUsable(cal.motor));
  cal.motor.MassArmature = 0;
  cal.motor.MassMagnet = 0;
  EXPECT_FALSE(MotorMassesUsable(cal.motor));
}

// The table string holds x,y pairs, (0, 0.9) and (10, 1.1). At 5 the correction is the midpoint,
// 1.0. At -2.5 the expected value is 0.95, the table's value at +2.5 (0.9 + 2.5 × 0.02). Before
// anything is parsed, the empty table gives 1.
TEST(ResponseModelsTest, SignalCorrectionInterpolatesTheAmplitudeTable) {
  Calibrations cal;
  auto& table = cal.coil->AmplitudeCorrection;
  EXPECT_EQ(SignalCorrection(*cal.coil, 2).R, 1);  // no table
  ASSERT_EQ(table.Parse("0,0.9,10,1.1"), 0);
  ASSERT_EQ(table.Validate(), 0);
  EXPECT_NEAR(SignalCorrection(*cal.coil, 5).R, 1.0, 1e-15);
  EXPECT_NEAR(SignalCorrection(*cal.coil, -2.5).R, 0.95, 1e-15);
  EXPECT_EQ(SignalCorrection(*cal.coil, 5).I, 0);
}

// The points are added out of order. The lookup still returns the interpolated 1.0, and the
// table's own order is untouched afterwards: its second point is still x = 10.
TEST(ResponseModelsTest, SignalCorrectionLeavesAnUnsortedTableAsItIs) {
  Calibrations cal;
  auto& table = cal.coil->AmplitudeCorrection;
  ASSERT_EQ(table.Add(10, 1.1), 0);
  ASSERT_EQ(table.Add(0, 0.9), 0);
  ASSERT_FALSE(table.Sorted());
  EXPECT_NEAR(SignalCorrection(*cal.coil, 5).R, 1.0, 1e-15);
  EXPECT_FALSE(table.Sorted());
  EXPECT_EQ(table.P(1).x, 10);
}

// With the default calibration the response is exactly (1, 0). Setting ImageRatio to 4 turns it
// into the pole-zero pair in the next comment.
TEST(ResponseModelsTest, ImageResponseIsOneWithEqualPolesAndAPoleZeroPairOtherwise) {
  Calibrations cal;
  ExpectNear(ImageResponse(*cal.coil, 0, 10, 40), {1, 0}, 1e-15);
  cal.coil->ImageRatio = 4;
  // f0 = 600 x CopperResistivity(110, 0, 10); (1 - i f / (2 f0)) / (1 - 2 i f / f0).
  ExpectNear(ImageResponse(*cal.coil, 0, 10, 40), {0.25347298521027595, 0.05091833934287491}, 1e-12);
}

struct ImageInputCase {
  double field;
  double temperature;
  bool usable;
};

class ImageInputTest : public ::testing::TestWithParam<ImageInputCase> {};

// When the inputs are rejected, the response must be exactly (1, 0). When they are accepted with
// ImageRatio 4, it must differ from (1, 0).
TEST_P(ImageInputTest, UnsetOrNonPositiveTemperatureSkipsTheImageCorrection) {
  Calibrations cal;
  cal.coil->ImageRatio = 4;
  const auto& c = GetParam();
  EXPECT_EQ(ImageInputsUsable(c.field, c.temperature), c.usable);
  const TComplex image = ImageResponse(*cal.coil, c.field, c.temperature, 40);
  EXPECT_EQ(image.R == 1 && image.I == 0, !c.usable);
}

// A negative field counts as usable. An unset field or temperature, a temperature of zero or
// below, a NaN temperature and an infinite field do not.
INSTANTIATE_TEST_SUITE_P(Values, ImageInputTest,
                         ::testing::Values(ImageInputCase{0, 10, true}, ImageInputCase{-1000, 300, true},
                                           ImageInputCase{NotSetValue, 10, false}, ImageInputCase{0, NotSetValue, false},
                                           ImageInputCase{0, 0, false}, ImageInputCase{0, -5, false},
                                           ImageInputCase{0, std::nan(""), false},
                                           ImageInputCase{INFINITY, 10, false}));

}  // namespace
}  // namespace sorbex::dc

/*
 * Checks the AC image-response factor: its complex value against independently evaluated cases,
 * the inputs that make it exactly 1, the debug temperature override, the table lookup it relies
 * on, and the temperature-blended phase term. Each case builds a fresh Calibrations and sets the
 * coil's time constants and tables directly before calling the function under test, so no state
 * carries from one case to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MomentFixture.h"
#include "ac/AcImageResponse.h"

namespace sorbex::ac {
namespace {

using dc::NotSetValue;
using dc::TComplex;
using moments_test::Calibrations;

// The loaded defaults' time constants, each table one point at 300 K, and TAU_P1 set so that the
// model is on.
void LoadedCoil(config::TCoilCalibration& coil, double tx1) {
  coil.Tp1 = 1e-3;
  // Each Add is asserted to return 0. With one point per table, the value does not depend on
  // temperature.
  ASSERT_EQ(coil.Tc1Table.Add(300, 0.00000149765597228469), 0);
  ASSERT_EQ(coil.Tc2Table.Add(300, -0.0000015031659164146), 0);
  ASSERT_EQ(coil.Tx1Table.Add(300, tx1), 0);
}

// field, temperature, frequency and tx1 feed the call; expected is the independently evaluated
// factor, checked to 1e-12.
struct ImageCase {
  double field;
  double temperature;
  double frequency;
  double tx1;
  TComplex expected;
};

class AcImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(AcImageTest, ModelMatchesAnIndependentEvaluation) {
  const auto& c = GetParam();
  for (int tauCorrection : {0, 6}) {  // with one-point tables both phase terms agree
    // A fresh Calibrations on each pass, so only TauCorrection differs between the two
    // evaluations.
    Calibrations cal;
    LoadedCoil(*cal.coil, c.tx1);
    cal.coil->TauCorrection = tauCorrection;
    const TComplex e = ACImageResponse(*cal.coil, c.field, c.temperature, c.frequency);
    EXPECT_NEAR(e.R, c.expected.R, 1e-12);
    EXPECT_NEAR(e.I, c.expected.I, 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, AcImageTest,
    ::testing::Values(ImageCase{0, 10, 1000, 0, {0.9958696281259588, 0.025268151532928832}},
                      ImageCase{5000, 50, 100, 0, {0.8994393991405548, 0.26793194602325515}},
                      ImageCase{0, 300, 10000, 0, {1.0141964797613587, 0.06377869312787741}},
                      ImageCase{10000, 4, 1000, 2e-5, {1.0039967222743644, 0.026770763271278235}}));

// Each case either zeroes one of the four time constants or gives a frequency or temperature of
// zero, negative or unset, and each is expected to switch the model off.
struct NeutralCase {
  const char* name;
  double tp1;
  double tp2;
  double ti1;
  double ti2;
  double field;
  double temperature;
  double frequency;
};

class AcImageNeutralTest : public ::testing::TestWithParam<NeutralCase> {};

TEST_P(AcImageNeutralTest, GivesOne) {
  Calibrations cal;
  LoadedCoil(*cal.coil, 0);
  const auto& c = GetParam();
  cal.coil->Tp1 = c.tp1;
  cal.coil->Tp2 = c.tp2;
  cal.coil->Ti1 = c.ti1;
  cal.coil->Ti2 = c.ti2;
  const TComplex e = ACImageResponse(*cal.coil, c.field, c.temperature, c.frequency);
  // Exact equality: these inputs must bypass the model, not merely come close to 1.
  EXPECT_EQ(e.R, 1);
  EXPECT_EQ(e.I, 0);
}

INSTANTIATE_TEST_SUITE_P(Values, AcImageNeutralTest,
                         ::testing::Values(NeutralCase{"FrequencyZero", 1e-3, 1e-4, 1e-4, 1e-4, 0, 10, 0},
                                           NeutralCase{"Tp1Zero", 0, 1e-4, 1e-4, 1e-4, 0, 10, 1000},
                                           NeutralCase{"Tp2Zero", 1e-3, 0, 1e-4, 1e-4, 0, 10, 1000},
                                           NeutralCase{"Ti1Zero", 1e-3, 1e-4, 0, 1e-4, 0, 10, 1000},
                                           NeutralCase{"Ti2Zero", 1e-3, 1e-4, 1e-4, 0, 0, 10, 1000},
                                           NeutralCase{"TemperatureUnset", 1e-3, 1e-4, 1e-4, 1e-4, 0, NotSetValue, 1000},
                                           NeutralCase{"FieldUnset", 1e-3, 1e-4, 1e-4, 1e-4, NotSetValue, 10, 1000},
                                           NeutralCase{"TemperatureZero", 1e-3, 1e-4, 1e-4, 1e-4, 0, 0, 1000},
                                           NeutralCase{"TemperatureNegative", 1e-3, 1e-4, 1e-4, 1e-4, 0, -4, 1000}),
                         [](const ::testing::TestParamInfo<NeutralCase>& p) { return std::string(p.param.name); });

TEST(AcImageResponseTest, DebugTemperatureReplacesTheSampleTemperature) {
  Calibrations cal;
  LoadedCoil(*cal.coil, 0);
  const TComplex at10 = ACImageResponse(*cal.coil, 0, 10, 1000);
  // The fifth argument, 10, is used in place of the sample temperature 200, so the result must
  // equal the one at 10 K.
  const TComplex debug = ACImageResponse(*cal.coil, 0, 200, 1000, 10);
  EXPECT_EQ(debug.R, at10.R);
  EXPECT_EQ(debug.I, at10.I);
  const TComplex unsetButDebug = ACImageResponse(*cal.coil, 0, NotSetValue, 1000, 10);
  EXPECT_EQ(unsetButDebug.R, at10.R);
  // The third argument settles both cases: 10 makes an unset temperature usable, and 0 makes a
  // temperature of 10 unusable.
  EXPECT_TRUE(ACImageInputsUsable(0, NotSetValue, 10));
  EXPECT_FALSE(ACImageInputsUsable(0, 10, 0));
  // Without the override, 200 K does give a different value, so the equalities above show a real
  // replacement.
  EXPECT_NE(ACImageResponse(*cal.coil, 0, 200, 1000).R, at10.R);
}

struct TableCase {
  bool linear;
  double x;
  double expected;
};

class TableValueTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableValueTest, HeldAtTheEndsInterpolatedBetween) {
  tables::TTableXY table;
  // Points (10,1), (20,3), (40,4). Linearly, x = 15 gives 1 + 0.5 × (3 − 1) = 2 and x = 30 gives 3
  // + 0.5 × (4 − 3) = 3.5. Below 10 the value holds at 1 and above 40 at 4. The non-linear cases
  // are checked only at the nodes and ends.
  ASSERT_EQ(table.Parse("10,1,20,3,40,4"), 0);
  ASSERT_EQ(table.Validate(), 0);
  EXPECT_NEAR(TableValueAt(table, GetParam().linear, GetParam().x), GetParam().expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Values, TableValueTest,
                         ::testing::Values(TableCase{true, 5, 1}, TableCase{false, 10, 1}, TableCase{true, 40, 4},
                                           TableCase{false, 100, 4}, TableCase{true, 15, 2}, TableCase{true, 30, 3.5},
                                           TableCase{false, 20, 3}));

TEST(AcImageResponseTest, TableValueOfAnEmptyTableIs0) {
  const tables::TTableXY empty;
  // An empty table gives 0 in either mode rather than failing.
  EXPECT_EQ(TableValueAt(empty, true, 5), 0);
  EXPECT_EQ(TableValueAt(empty, false, 5), 0);
}

struct TauCase {
  double temperature;
  double expected;
};

class InterpolatedTauTest : public ::testing::TestWithParam<TauCase> {};

// Tx1Table at 10, 20, 30 K; Tc1 linear from 1e-4 at 10 K to 3e-4 at 30 K, Tc2 0; at w = 1000 the
// phase term at t is atan(t / 100).
TEST_P(InterpolatedTauTest, BlendsThePhaseTermsOfTheBracketingTemperatures) {
  Calibrations cal;
  auto& coil = *cal.coil;
  // Tx1's nodes at 10, 20 and 30 K pick the bracketing temperatures. Tc1 has only 10 and 30, so
  // its value at 20 comes from interpolation.
  ASSERT_EQ(coil.Tx1Table.Parse("10,0,20,0,30,0"), 0);
  ASSERT_EQ(coil.Tc1Table.Parse("10,1e-4,30,3e-4"), 0);
  ASSERT_EQ(coil.Tc2Table.Add(300, 0), 0);
  EXPECT_NEAR(InterpolatedTauPhase(coil, GetParam().temperature, 1000), GetParam().expected, 1e-15);
}

// The phase terms are blended, not Tc1. At 27.5 K, a quarter of the way back from 30, the result
// is 0.25·atan(0.2) + 0.75·atan(0.3). Interpolating Tc1 first would give atan(0.275), which is
// different.
INSTANTIATE_TEST_SUITE_P(
    Values, InterpolatedTauTest,
    ::testing::Values(TauCase{5, std::atan(0.1)}, TauCase{10, std::atan(0.1)},
                      TauCase{15, 0.5 * std::atan(0.1) + 0.5 * std::atan(0.2)}, TauCase{20, std::atan(0.2)},
                      TauCase{27.5, 0.25 * std::atan(0.2) + 0.75 * std::atan(0.3)}, TauCase{30, std::atan(0.3)},
                      TauCase{300, std::atan(0.3)}));

TEST(AcImageResponseTest, EmptyTx1TableFallsBackToThePlainPhaseTerm) {
  Calibrations cal;
  LoadedCoil(*cal.coil, 0);
  cal.coil->Tx1Table.Clear();
  // Tc1 has two points, so interpolation would change the result if it were applied. With Tx1
  // empty, asking for it (TauCorrection 2) must still equal the plain term.
  ASSERT_EQ(cal.coil->Tc1Table.Parse("10,1e-6,300,3e-6"), 0);
  cal.coil->TauCorrection = 2;
  const TComplex interpolatedWanted = ACImageResponse(*cal.coil, 0, 50, 1000);
  cal.coil->TauCorrection = 0;
  const TComplex plain = ACImageResponse(*cal.coil, 0, 50, 1000);
  EXPECT_TRUE(std::isfinite(interpolatedWanted.R) && std::isfinite(interpolatedWanted.I));
  EXPECT_EQ(interpolatedWanted.R, plain.R);
  EXPECT_EQ(interpolatedWanted.I, plain.I);
}

}  // namespace
}  // namespace sorbex::ac

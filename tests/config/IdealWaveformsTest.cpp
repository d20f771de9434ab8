/*
 * Checks the ideal coil response tables built by LoadIdealWaveforms. It covers the shared position
 * grid, the size and scaling of the static and vibrating tables, sample values from the coil
 * model, the zero crossings, and the fact that coil geometry changes the result. The default
 * tables are built once and shared by every test, and single values are read through table
 * interpolation.
 */
#include "config/IdealWaveforms.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sorbex::config {
namespace {

class IdealWaveformsTest : public ::testing::Test {
 protected:
  static const IdealWaveforms& Waveforms() {
    // Built on first use and kept for the rest of the run.
    static const IdealWaveforms w = LoadIdealWaveforms();
    return w;
  }
  static double At(const tables::TTableXY& table, double z) {
    // Interpolation runs on a copy, so the shared const table is left untouched. A nonzero return
    // fails the test and reports z.
    tables::TTableXY copy = table;
    double b = NAN;
    EXPECT_EQ(copy.Interpret(z, b), 0) << z;
    return b;
  }
};

TEST_F(IdealWaveformsTest, TablesCoverThePositions) {
  const std::vector<double> z = IdealWaveformPositions();
  // 163 points: -60, then -40 to 40 in steps of 0.5 (161 points), then 60.
  ASSERT_EQ(z.size(), 163u);
  EXPECT_EQ(z.front(), -60);
  EXPECT_EQ(z[1], -40);
  EXPECT_EQ(z[2], -39.5);
  EXPECT_EQ(z[161], 40);
  EXPECT_EQ(z.back(), 60);
  for (const tables::TTableXY* t : {&Waveforms().staticResponse, &Waveforms().vibratingResponse}) {
    EXPECT_EQ(t->Count(), 163);
    EXPECT_TRUE(t->Sorted());
    EXPECT_LE(std::max(std::fabs(t->YMin()), std::fabs(t->YMax())), 1.0);
  }
  // The static table is scaled so that its largest magnitude is exactly 1.
  EXPECT_DOUBLE_EQ(std::max(std::fabs(Waveforms().staticResponse.YMin()), Waveforms().staticResponse.YMax()), 1.0);
  EXPECT_NEAR(Waveforms().vibratingResponse.YMax(), 1 / 1.00012, 1e-12);
}

struct ResponseCase {
  bool vibrating;
  double z;
  double expected;
};

// Lets gtest print a case in a readable form, for example static 2.7.
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << (c.vibrating ? "vibrating " : "static ") << c.z; }

class IdealResponseTest : public IdealWaveformsTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(IdealResponseTest, MatchesTheCoilModel) {
  const ResponseCase& c = GetParam();
  const tables::TTableXY& table = c.vibrating ? Waveforms().vibratingResponse : Waveforms().staticResponse;
  EXPECT_NEAR(At(table, c.z), c.expected, 0.005) << (c.vibrating ? "vibrating" : "static") << " at " << c.z;
}

// The static response is odd in z: +2.7 gives 0.5 and -2.7 gives -0.5, within 0.005.
INSTANTIATE_TEST_SUITE_P(
    Static, IdealResponseTest,
    ::testing::Values(ResponseCase{false, 0, 0}, ResponseCase{false, 2.7, 0.5}, ResponseCase{false, -2.7, -0.5},
                      ResponseCase{false, 15, 0.889}, ResponseCase{false, -15, -0.889},
                      ResponseCase{false, 20, 0.322}, ResponseCase{false, -20, -0.322}));

// The vibrating response is even in z and changes sign near 8.7.
INSTANTIATE_TEST_SUITE_P(
    Vibrating, IdealResponseTest,
    ::testing::Values(ResponseCase{true, 3, 0.908}, ResponseCase{true, -3, 0.908}, ResponseCase{true, 5, 0.568},
                      ResponseCase{true, -5, 0.568}, ResponseCase{true, 8.7, 0}, ResponseCase{true, -8.7, 0},
                      ResponseCase{true, 17.5, -0.674}, ResponseCase{true, -17.5, -0.674}));

TEST_F(IdealWaveformsTest, StaticResponseIsZeroAtTheCentre) {
  EXPECT_NEAR(StaticCoilResponse(CoilGeometry{}, 0), 0, 1e-9);
}

TEST_F(IdealWaveformsTest, VibratingResponseCrossesZeroNear8Point7) {
  EXPECT_GT(At(Waveforms().vibratingResponse, 8.4), 0);
  EXPECT_LT(At(Waveforms().vibratingResponse, 9.0), 0);
  EXPECT_GT(At(Waveforms().vibratingResponse, -8.4), 0);
  EXPECT_LT(At(Waveforms().vibratingResponse, -9.0), 0);
}

TEST_F(IdealWaveformsTest, GeometryIsAnArgument) {
  CoilGeometry wide;
  wide.pickupOffset = 0.012;
  wide.compensationOffset = 0.0125;
  IdealWaveforms w = LoadIdealWaveforms(wide);
  // Moving the pickup and compensation offsets shifts the static response at z=15 by more than
  // 0.01.
  EXPECT_GT(std::fabs(At(w.staticResponse, 15) - At(Waveforms().staticResponse, 15)), 0.01);
}

}  // namespace
}  // namespace sorbex::config

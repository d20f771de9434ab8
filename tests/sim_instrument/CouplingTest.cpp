// The pick-up coupling of a point dipole on the coilset's axis.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/instrument/Coupling.h"

namespace sorbex::sim::instrument {
namespace {

TEST(CouplingTest, StaticResponseHasTheGradiometersShapeAndScale) {
  const Coupling& k = Coupling::Standard();
  EXPECT_NEAR(k.Static(9.9568), 0.07740, 5e-5);
  EXPECT_NEAR(k.Static(-9.9568), -0.07740, 5e-5);
  EXPECT_NEAR(k.Static(0), 0, 1e-9);
  struct Case {
    double zMm;
    double ofPeak;
  } cases[] = {{2.7, 0.5}, {15, 0.889}, {20, 0.322}, {25, 0.086}, {30, 0.030}, {40, 0.0069}};
  const double peak = k.Static(8.5);
  for (const Case& c : cases) {
    EXPECT_NEAR(k.Static(c.zMm) / peak, c.ofPeak, 0.006) << c.zMm;
    EXPECT_NEAR(k.Static(-c.zMm) / peak, -c.ofPeak, 0.006) << c.zMm;
  }
}

TEST(CouplingTest, TabulatedResponseFollowsTheLoopSum) {
  const Coupling& k = Coupling::Standard();
  for (double z : {-149.95, -61.23, -9.9568, -0.037, 0.5, 4.44, 8.51, 17.77, 99.9, 170.0}) {
    EXPECT_NEAR(k.Static(z), k.StaticExact(z), 1e-7) << z;
  }
}

TEST(CouplingTest, SampleAndDriveEmfScales) {
  const Coupling& k = Coupling::Standard();
  // -i w k_p m with m = 1e-3 A.m^2 per emu: volts per emu per hertz at the bottom position.
  EXPECT_NEAR(2 * std::numbers::pi * std::fabs(k.Static(-9.9568)) * 1e-3, 4.863e-4, 1e-7);
  EXPECT_NEAR(k.HalfAreaTurns(), 0.07765, 1e-5);
  // Volts per oersted per hertz through one half of the gradiometer.
  EXPECT_NEAR(2 * std::numbers::pi * k.HalfAreaTurns() * 1e-4, 4.879e-5, 1e-8);
}

TEST(CouplingTest, SmallVibrationSeesTheSlope) {
  const Coupling& k = Coupling::Standard();
  const double slope = (k.Static(0.01) - k.Static(-0.01)) / 0.02;  // T/A per mm
  // sum sin^2 over 128 phases is 64.
  EXPECT_NEAR(k.Vibrating(0, 0.01) / (64 * 0.01 * slope), 1, 1e-4);
  EXPECT_NEAR(k.Vibrating(3, 1), k.Vibrating(-3, 1), 1e-12);  // even in the position
}

}  // namespace
}  // namespace sorbex::sim::instrument

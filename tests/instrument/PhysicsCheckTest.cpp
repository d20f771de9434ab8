// The lock-in read through the driver at the coil centre and at the two pick-up positions, with the
// sample carried there by the motor driver: the gradiometer's shape.
#include <cmath>
#include <complex>
#include <numbers>

#include "sim/instrument/Coupling.h"
#include "tests/instrument/InstrumentFixture.h"

namespace sorbex::instrument_test {
namespace {

struct Case {
  const char* name;
  double chiReal;  // emu/Oe
  double noiseV;   // per sub-sample
};

class PhysicsCheckTest : public InstrumentFixture, public ::testing::WithParamInterface<Case> {};

// One sub-sample's noise over the twenty of a window, per component, added in quadrature.
double SigmaOfMean(std::initializer_list<std::pair<double, Complex>> terms) {
  double variance = 0;
  for (const auto& [weight, sd] : terms) {
    variance += weight * weight * (std::norm(sd)) / 20;
  }
  return std::sqrt(variance);
}

TEST_P(PhysicsCheckTest, ThreeReadingsHaveTheGradiometersShape) {
  const Case& c = GetParam();
  {
    // A fixed moment with a linear response, so the AC pick-up sees it: |m1| = 1e-3 emu at 5 Oe.
    auto description = Description("MODEL=FIXED\nMOMENT=1e-3\nCHI REAL=" + std::to_string(c.chiReal) + "\n");
    description.signal.noiseV = c.noiseV;
    Bring(description);
    const double drive = 5;
    const double f = 1000;
    ASSERT_EQ(module_->SetAveragingTime(0, 0.1, 0, f), 0);
    ASSERT_EQ(module_->SetDriveField(drive), 0);
    ASSERT_EQ(module_->SetDriveFrequency(f), 0);
    ASSERT_EQ(module_->WriteGain(-2), 0);
    MoveTo(CentreMm() - HalfCCMm());
    const Reading bottom = Measure(0);
    MoveTo(CentreMm());
    const Reading centre = Measure(0);
    MoveTo(CentreMm() + HalfCCMm());
    const Reading top = Measure(0);

    // Background common to all three, sample term odd: bottom + top - 2 centre vanishes.
    const Complex even = bottom.Ch1() + top.Ch1() - 2.0 * centre.Ch1();
    const double sigmaEven = SigmaOfMean({{1, bottom.Ch1StdDev()}, {1, top.Ch1StdDev()}, {2, centre.Ch1StdDev()}});
    EXPECT_LT(std::abs(even.real()), 3 * sigmaEven) << even;
    EXPECT_LT(std::abs(even.imag()), 3 * sigmaEven) << even;

    // The odd part is the sample's EMF at the bottom position, -i w k_p(z_B) m through the
    // example's wiring; k_p(z_B) = -0.07740 T/A, 4.863e-4 V per emu per Hz.
    const double m = c.chiReal * drive;
    const double kp = sim::instrument::Coupling::Standard().Static(-HalfCCMm());
    EXPECT_NEAR(kp, -0.07740, 0.00001);
    const Complex expected = static_cast<double>(description.signal.wiringSign) * Complex(0, -1) *
                             (2 * std::numbers::pi * f) * kp * 1e-3 * m;
    const Complex odd = (bottom.Ch1() - top.Ch1()) / 2.0;
    const double sigmaOdd = SigmaOfMean({{0.5, bottom.Ch1StdDev()}, {0.5, top.Ch1StdDev()}});
    EXPECT_NEAR(odd.real(), expected.real(), 3 * sigmaOdd) << odd;
    EXPECT_NEAR(odd.imag(), expected.imag(), 3 * sigmaOdd) << odd;

    // The centre reads the background alone: the imbalance's quadrature with its in-phase part,
    // the same before and after the sample term is taken out.
    EXPECT_GT(std::abs(centre.Ch1()), 10 * sigmaEven);
    EXPECT_NEAR(std::abs(centre.Ch1()), std::abs((bottom.Ch1() + top.Ch1()) / 2.0), 3 * sigmaEven);
    // Both positions carry the calibration coil on top of the pick-up, the same everywhere.
    const Complex calibrationB = bottom.Ch2() - bottom.Ch1();
    const Complex calibrationT = top.Ch2() - top.Ch1();
    EXPECT_NEAR(std::abs(calibrationB - calibrationT), 0, 3 * SigmaOfMean({{1, bottom.Ch2StdDev()}, {1, top.Ch2StdDev()},
                                                                         {1, bottom.Ch1StdDev()}, {1, top.Ch1StdDev()}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, PhysicsCheckTest,
                         ::testing::Values(Case{"paramagnetic", 2e-4, 1e-7}, Case{"diamagnetic_noisy", -2e-4, 2e-6}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sorbex::instrument_test

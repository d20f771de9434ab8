// The lock-in read through the driver at the coil centre and at the two pick-up positions, with the
// sample carried there by the motor driver: the gradiometer's shape.
#include <cmath>
#include <complex>
#include <numbers>

#include "platform/TextCodec.h"
#include "sim/instrument/Coupling.h"
#include "tests/support/instrument/InstrumentFixture.h"

namespace sorbex::instrument_test {
namespace {

struct Case {
  const char* name;
  double chiReal;  // emu/Oe
  double noiseV;   // per sub-sample
};

class PhysicsCheckTest : public InstrumentFixture, public ::testing::WithParamInterface<Case> {};

// The noise of a weighted sum of window means, per component, from the sub-samples' deviations.
double SigmaOfMean(std::initializer_list<std::pair<double, Complex>> terms) {
  double variance = 0;
  for (const auto& [weight, sd] : terms) variance += weight * weight * std::norm(sd) / 2 / 20;
  return std::sqrt(variance);
}

TEST_P(PhysicsCheckTest, ThreeReadingsHaveTheGradiometersShape) {
  const Case& c = GetParam();
  // A fixed moment with a linear response, so the AC pick-up sees it: |m1| = 1e-3 emu at 5 Oe.
  auto description = Description("MODEL=FIXED\nMOMENT=1e-3\nCHI REAL=" + platform::FormatG(c.chiReal) + "\n");
  description.signal.noiseV = c.noiseV;
  Bring(description);
  const double drive = 5;
  const double f = 1000;
  const double w = 2 * std::numbers::pi * f;
  const double wiring = description.signal.wiringSign;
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

  // The odd part is the sample's EMF at the bottom position, -i w k_p(z_B) m through the wiring;
  // k_p(z_B) = -0.07740 T/A, 4.863e-4 V per emu per Hz.
  const double m = c.chiReal * drive;
  const auto& coupling = sim::instrument::Coupling::Standard();
  const double kp = coupling.Static(-HalfCCMm());
  EXPECT_NEAR(kp, -0.07740, 0.00001);
  const Complex sample = wiring * Complex(0, -1) * w * kp * 1e-3 * m;
  const Complex odd = (bottom.Ch1() - top.Ch1()) / 2.0;
  const double sigmaOdd = SigmaOfMean({{0.5, bottom.Ch1StdDev()}, {0.5, top.Ch1StdDev()}});
  EXPECT_NEAR(odd.real(), sample.real(), 3 * sigmaOdd) << odd;
  EXPECT_NEAR(odd.imag(), sample.imag(), 3 * sigmaOdd) << odd;

  // The centre reads the drive background alone: the imbalance of the two halves' area-turns,
  // mostly in quadrature with a small eddy-current part in phase.
  const auto& s = description.signal;
  const Complex background =
      wiring * s.imbalance * Complex(s.imbalanceInPhase, -1) * w * coupling.HalfAreaTurns() * 1e-4 * drive;
  const double sigmaCentre = SigmaOfMean({{1, centre.Ch1StdDev()}});
  EXPECT_NEAR(centre.Ch1().real(), background.real(), 3 * sigmaCentre) << centre.Ch1();
  EXPECT_NEAR(centre.Ch1().imag(), background.imag(), 3 * sigmaCentre) << centre.Ch1();

  // The calibration coil adds the same signal wherever the sample is.
  const Complex calibrationB = bottom.Ch2() - bottom.Ch1();
  const Complex calibrationT = top.Ch2() - top.Ch1();
  const double sigmaCal = SigmaOfMean(
      {{1, bottom.Ch2StdDev()}, {1, top.Ch2StdDev()}, {1, bottom.Ch1StdDev()}, {1, top.Ch1StdDev()}});
  EXPECT_NEAR(calibrationB.real(), calibrationT.real(), 3 * sigmaCal);
  EXPECT_NEAR(calibrationB.imag(), calibrationT.imag(), 3 * sigmaCal);
}

INSTANTIATE_TEST_SUITE_P(Samples, PhysicsCheckTest,
                         ::testing::Values(Case{"Paramagnetic", 2e-4, 1e-7}, Case{"DiamagneticNoisy", -2e-4, 2e-6}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sorbex::instrument_test

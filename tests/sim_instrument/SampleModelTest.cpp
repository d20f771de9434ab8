// The samples' truths: Bean critical state, Curie-Weiss with relaxation, fixed moment.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "sim/instrument/BeanSuperconductor.h"
#include "sim/instrument/FixedMoment.h"
#include "sim/instrument/Paramagnet.h"

namespace sorbex::sim::instrument {
namespace {

// Index 0 of the harmonics is the fundamental and index k is harmonic k+1, normalised to full
// shielding, with loss read as -imag. The odd indices are the even harmonics, which must vanish
// for the symmetric critical-state loop. At h = H* the slab reads chi' = -0.5.
TEST(BeanTest, NormalisedSlabLoop) {
  struct Case {
    double x;  // h / H*
    double chiReal;
    double chiImag;
  } cases[] = {{0.5, -0.749, 0.106}, {1.0, -0.500, 0.212}, {1.33, -0.361, 0.2385}, {3, -0.121, 0.165}};
  for (const Case& c : cases) {
    const auto h = BeanNormalizedHarmonics(BeanGeometry::kSlab, c.x);
    EXPECT_NEAR(h[0].real(), c.chiReal, 2e-3) << c.x;
    EXPECT_NEAR(-h[0].imag(), c.chiImag, 1e-3) << c.x;
    for (std::size_t k = 1; k < h.size(); k += 2) EXPECT_LT(std::abs(h[k]), 1e-12) << c.x << " even " << k + 1;
  }
  // Index 2 is the third harmonic, with magnitude 0.042 at h = H*.
  EXPECT_NEAR(std::abs(BeanNormalizedHarmonics(BeanGeometry::kSlab, 1)[2]), 0.042, 1e-3);
  // Small drives shield fully, for either geometry.
  EXPECT_NEAR(BeanNormalizedHarmonics(BeanGeometry::kCylinder, 1e-4)[0].real(), -1, 1e-3);
  // At zero drive the tolerance is 0: the result must be exactly -1.
  EXPECT_NEAR(BeanNormalizedHarmonics(BeanGeometry::kSlab, 0)[0].real(), -1, 0);
}

// The scan runs from 50 to 92 K in 0.02 K steps and keeps the temperature of largest chi''. A 5 Oe
// drive peaks near 66.8 K and 1 Oe near 80.7 K. A larger drive moves the peak further below Tc.
TEST(BeanTest, LossPeakMovesWithTheDrive) {
  BeanParameters p;
  p.volumeCm3 = 0.01;
  p.criticalTemperatureK = 92;
  p.penetrationFieldOe = 50;
  const BeanSuperconductor sc(p);
  struct Case {
    double driveOe;
    double peakK;
  } cases[] = {{5, 66.8}, {1, 80.7}};
  for (const Case& c : cases) {
    double best = 0, bestT = 0;
    for (double t = 50; t < 92; t += 0.02) {
      const double loss = sc.Respond({t, 0, c.driveOe, 1000}).chiImag;
      if (loss > best) best = loss, bestT = t;
    }
    EXPECT_NEAR(bestT, c.peakK, 0.15) << c.driveOe;
  }
  // Above Tc every output is exactly zero, even with 100 Oe of DC field.
  const SampleResponse above = sc.Respond({92.5, 100, 5, 1000});
  EXPECT_EQ(above.acMomentEmu, std::complex<double>(0, 0));
  EXPECT_EQ(above.dcMomentEmu, 0);
}

TEST(BeanTest, CylinderShieldsItsVolume) {
  BeanParameters p;
  p.geometry = BeanGeometry::kCylinder;
  // A cylinder of radius 0.15 and length 0.3 in cm. The expected full shielding follows from this
  // volume.
  p.volumeCm3 = std::numbers::pi * 0.15 * 0.15 * 0.3;
  p.criticalTemperatureK = 92;
  p.penetrationFieldOe = 6.25;
  const BeanSuperconductor sc(p);
  EXPECT_NEAR(sc.FullShieldingChi(), -1.69e-3, 5e-6);
  EXPECT_NEAR(sc.PenetrationField(10), 4.96, 0.01);
  const SampleResponse r = sc.Respond({10, 0, 0.01, 1000});
  EXPECT_NEAR(r.chiReal, -1.69e-3, 1e-5);
  // The AC moment is chi' times the 0.01 Oe drive: -1.69e-3 × 0.01 = -1.69e-5.
  EXPECT_NEAR(r.acMomentEmu.real(), -1.69e-5, 1e-7);
  // A demagnetisation factor raises the shielding moment by 1 / (1 - D).
  p.demagnetization = 0.3;
  EXPECT_NEAR(BeanSuperconductor(p).Respond({10, 0, 0.01, 1000}).chiReal, -1.69e-3 / 0.7, 2e-5);
}

TEST(ParamagnetTest, GdOxideFollowsCurie) {
  ParamagnetParameters p;
  // Curie constant C = 4.347e-4 emu K/Oe; chi = C / T gives 4.347e-5 at 10 K and 1.449e-6 at 300
  // K.
  p.curieEmuKPerOe = 7.875 * 5.52e-5;
  const Paramagnet gd(p);
  struct Case {
    double t;
    double chi;
  } cases[] = {{10, 4.34e-5}, {2, 2.17e-4}, {300, 1.45e-6}};
  for (const Case& c : cases) {
    const SampleResponse r = gd.Respond({c.t, 1000, 5, 1000});
    EXPECT_NEAR(r.chiReal / c.chi, 1, 2e-3) << c.t;
    EXPECT_EQ(r.chiImag, 0);
    EXPECT_NEAR(r.acMomentEmu.real(), 5 * r.chiReal, 1e-15);
    EXPECT_NEAR(r.dcMomentEmu, 1000 * r.chiReal, 1e-12);
  }
}

// The Debye form is chi = chiS + (chiT - chiS) / (1 + i w tau) with chiS = 0.2 chiT. At w tau = 1
// that gives chi' = 0.2 + 0.8/2 = 0.6 chiT and chi'' = 0.4 chiT. A third or three times that
// frequency must lose less.
TEST(ParamagnetTest, DebyeLossPeaksWhereOmegaTauIsOne) {
  ParamagnetParameters p;
  p.curieEmuKPerOe = 1e-3;
  p.relaxationS = 1e-3;
  p.adiabaticRatio = 0.2;
  const Paramagnet slow(p);
  const double chiT = 1e-3 / 10;
  const double atPeak = 1 / (2 * std::numbers::pi * 1e-3);
  const SampleResponse r = slow.Respond({10, 0, 1, atPeak});
  EXPECT_NEAR(r.chiImag, 0.4 * chiT, 1e-12);
  EXPECT_NEAR(r.chiReal, 0.6 * chiT, 1e-12);
  EXPECT_NEAR(r.acMomentEmu.imag(), -r.chiImag, 1e-15);  // the moment lags the drive
  EXPECT_LT(slow.Respond({10, 0, 1, atPeak / 3}).chiImag, r.chiImag);
  EXPECT_LT(slow.Respond({10, 0, 1, atPeak * 3}).chiImag, r.chiImag);
  p.activationK = 20;
  // Activated relaxation: tau = tau0 exp(Ea / T) = 1e-3 × exp(20 / 10).
  EXPECT_NEAR(Paramagnet(p).RelaxationTime(10), 1e-3 * std::exp(2.0), 1e-12);
}

TEST(FixedMomentTest, MomentAndOptionalSusceptibility) {
  // The AC moment is drive × (chi' - i chi''): 5 × 2e-5 = 1e-4 real and -5 × 1e-6 = -5e-6
  // imaginary.
  const SampleResponse r = FixedMoment(1e-3, 2e-5, 1e-6).Respond({300, 0, 5, 1000});
  EXPECT_EQ(r.dcMomentEmu, 1e-3);
  EXPECT_NEAR(r.acMomentEmu.real(), 1e-4, 1e-18);
  EXPECT_NEAR(r.acMomentEmu.imag(), -5e-6, 1e-18);
  // With only a moment given, there is no AC response.
  EXPECT_EQ(FixedMoment(1e-3).Respond({300, 0, 5, 1000}).acMomentEmu, std::complex<double>(0, 0));
}

}  // namespace
}  // namespace sorbex::sim::instrument

// The DC conversion: the physical EMF of a vibrating moment against the option's formula.
#include <gtest/gtest.h>

#include <complex>
#include <numbers>

#include "sim/instrument/VsmCalibration.h"

namespace sorbex::sim::instrument {
namespace {

using Complex = std::complex<double>;
// Converts degrees to radians for std::polar.
constexpr double kDeg = std::numbers::pi / 180;

// The three cases fit reading = -moment x frequency x conj(amplitude) at a calibration of 1; for
// example, -1e-3 x 39.99232 x 2 = -0.0799846.
TEST(VsmCalibrationTest, OptionFormulaAndItsInverse) {
  struct Case {
    double moment;
    Complex amplitude;
    double frequency;
    Complex reading;
  } cases[] = {
      {-0.0025, {2, 0}, 40, {0.2, 0}},
      {1e-3, {2, 0}, 39.99232, {-0.0799846, 0}},
      {1e-3, std::polar(2.0, -75 * kDeg), 39.99232, {-0.0207015, -0.0772592}},
  };
  for (const Case& c : cases) {
    const Complex v = OptionDcReading(c.moment, c.amplitude, c.frequency, 1);
    EXPECT_NEAR(v.real(), c.reading.real(), 1e-7);
    EXPECT_NEAR(v.imag(), c.reading.imag(), 1e-7);
    const Complex m = OptionDcMoment(v, c.amplitude, c.frequency, 1);
    // The inverse returns the moment in the imaginary part and the negated quadrature in the real
    // part.
    EXPECT_NEAR(m.imag(), c.moment, 1e-12);  // fMoment
    EXPECT_NEAR(-m.real(), 0, 1e-12);        // fMomentQ
  }
}

TEST(VsmCalibrationTest, SystemCalibrationMakesTheOptionReadTheTrueMoment) {
  const Coupling& k = Coupling::Standard();
  // The standard coupling's calibration comes out near 10853.2.
  const double cal = SystemCalibration(k);
  EXPECT_NEAR(cal, 10853.2, 0.5);
  struct Case {
    double amplitudeMm;
    double phaseDeg;
    double frequency;
  } cases[] = {{1, 0, 40}, {1, -75, 39.99232}, {2, 30, 40}, {3, -75, 21}, {0.5, 180, 75}};
  for (const Case& c : cases) {
    const Complex emf = DcEmf(k, 1e-3, c.amplitudeMm, c.phaseDeg * kDeg, c.frequency);
    // The amplitude table of the coil file divides the reported amplitude.
    const Complex a = std::polar(c.amplitudeMm, c.phaseDeg * kDeg) * AmplitudeCorrection(k, c.amplitudeMm);
    // Across amplitudes, phases and frequencies, the physical EMF of a 1e-3 moment read back
    // through the option's formula gives 1e-3 with no quadrature.
    const Complex m = OptionDcMoment(emf, a, c.frequency, cal);
    EXPECT_NEAR(m.imag(), 1e-3, 1e-9) << c.amplitudeMm << " " << c.phaseDeg;
    EXPECT_NEAR(m.real(), 0, 1e-9) << c.amplitudeMm << " " << c.phaseDeg;
  }
}

TEST(VsmCalibrationTest, OffCentreSampleReadsLess) {
  const Coupling& k = Coupling::Standard();
  // The option's own table interpolates the static response linearly, which reads up to 1.4e-3
  // lower than the exact loop sum.
  struct Case {
    double deltaMm;
    double ratio;
  } cases[] = {{1, 0.9993}, {2, 0.980}, {3, 0.908}, {-3, 0.908}};
  const Complex centre = DcEmf(k, 1e-3, 1, 0, 40, 0);
  for (const Case& c : cases) {
    // The tolerance of 1.5e-3 covers the 1.4e-3 shortfall of the linear table, and the ratio is
    // the same at +3 and -3 mm.
    EXPECT_NEAR((DcEmf(k, 1e-3, 1, 0, 40, c.deltaMm) / centre).real(), c.ratio, 1.5e-3) << c.deltaMm;
  }
}

TEST(VsmCalibrationTest, AmplitudeCorrectionIsOneAtOneMillimetre) {
  const Coupling& k = Coupling::Standard();
  // 1 mm is the reference amplitude, so its correction is exactly 1; the correction falls to about
  // 0.933 at 5 mm.
  EXPECT_DOUBLE_EQ(AmplitudeCorrection(k, 1), 1);
  EXPECT_NEAR(AmplitudeCorrection(k, 3), 0.99198, 2e-5);
  EXPECT_NEAR(AmplitudeCorrection(k, 5), 0.93298, 2e-5);
}

}  // namespace
}  // namespace sorbex::sim::instrument

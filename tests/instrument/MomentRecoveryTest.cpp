// The option's moment computations recover the emulated sample's truth from what the drivers read.
#include <cmath>
#include <complex>
#include <numbers>

#include "tests/support/instrument/InstrumentFixture.h"

namespace sorbex::instrument_test {
namespace {

constexpr double kDegrees = 180 / std::numbers::pi;

const char* const kFixedMoment = "MODEL=FIXED\nMOMENT=1e-3\n";
const char* const kGdOxide =
    "MODEL=PARAMAGNET\nMASS=10\nMOLAR MASS=362.5\nIONS PER FORMULA=2\nCURIE CONSTANT=7.875\n";
const char* const kSuperconductor =
    "MODEL=SUPERCONDUCTOR\nGEOMETRY=CYLINDER\nRADIUS=1.5\nLENGTH=3\nTC=92\nHSTAR0=6.25\n";

class MomentRecoveryTest : public InstrumentFixture {};

TEST_F(MomentRecoveryTest, DcMomentAtAndOffTheCentre) {
  // 1 mm at 40 Hz; the noise of a sub-sample is 0.2 % of the signal at the centre.
  const double amplitude = 1;
  const double f = 40;
  auto description = Description(kFixedMoment);
  const double signal = 1e-3 * f * amplitude / 10853.242;
  description.signal.noiseV = 0.002 * signal;
  Bring(description);
  struct Case {
    double offsetMm;
    double ratio, tolerance;  // of the true moment
  };
  // The vibrating coil response: 0.908 at 3 mm either side.
  const Case cases[] = {{0, 1, 0.005}, {3, 0.908, 0.005}, {-3, 0.908, 0.005}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offsetMm);
    MoveTo(CentreMm() + c.offsetMm);
    const dc::TVsmMeasurement m = MeasureDc(amplitude, f, 1);
    EXPECT_TRUE(m.fMeasureData.fValid);
    EXPECT_NEAR(m.fMeasureResults.fMoment / 1e-3, c.ratio, c.tolerance);
    EXPECT_NEAR(m.fMeasureResults.fMomentQ / 1e-3, 0, 0.005);
    // The reported deviation is the noise of one sub-sample, as the module reports it.
    EXPECT_NEAR(m.fMeasureResults.fMStdDev / 1e-3, 0.002 * std::sqrt(2.0), 0.0012);
  }
}

struct AcCase {
  const char* name;
  const char* sample;
  double pickupDelayS;    // emulated, the sample's pick-up only
  const char* acDelay;    // the coil file's ACDELAY
  double phaseShiftDeg;   // expected deviation of the phase from the model's
};

class AcRecoveryTest : public InstrumentFixture, public ::testing::WithParamInterface<AcCase> {};

TEST_P(AcRecoveryTest, ThreePointSusceptibilityAndPhase) {
  const AcCase& c = GetParam();
  auto description = Description(c.sample);
  description.signal.pickupDelayS = c.pickupDelayS;
  Bring(description, CoilFileWith("ACDELAY", c.acDelay));
  temperatureK_ = 10;
  const AcSetup setup{.driveOe = 5, .frequencyHz = 1000, .seconds = 0.1, .gain = -2};
  const dc::TVsmMeasurement m = MeasureAcThreePoint(setup);

  sim::instrument::SampleConditions conditions;
  conditions.temperatureK = 10;
  conditions.driveOe = setup.driveOe;
  conditions.frequencyHz = setup.frequencyHz;
  const auto truth = description.sample->Respond(conditions);
  const Complex chi{truth.chiReal, truth.chiImag};
  const double phase = std::fmod(std::arg(chi) * kDegrees + 450, 360) - 90;

  const auto& r = m.fMeasureResults;
  EXPECT_TRUE(m.fMeasureData.fValid);
  // Turned back by the phase error the case expects, so only that error is allowed.
  const Complex measured = Complex(r.fACMomentRI.R, r.fACMomentRI.I) / setup.driveOe *
                           std::polar(1.0, -c.phaseShiftDeg / kDegrees);
  EXPECT_NEAR(measured.real(), chi.real(), 0.01 * std::abs(chi)) << measured << " against " << chi;
  EXPECT_NEAR(measured.imag(), chi.imag(), 0.01 * std::abs(chi)) << measured << " against " << chi;
  EXPECT_NEAR(r.fACMoment, std::abs(chi) * setup.driveOe, 0.01 * std::abs(chi) * setup.driveOe);
  EXPECT_NEAR(r.fACPhase, phase + c.phaseShiftDeg, 0.5);
  // The mean-channel calibration and the reversed-coil one agree.
  const auto& d = m.fMeasureData;
  EXPECT_NEAR(std::abs(Complex(d.fACcal.R - d.fACcalBB.R, d.fACcal.I - d.fACcalBB.I)),
              0, 0.002 * std::abs(Complex(d.fACcalBB.R, d.fACcalBB.I)));
}

// 20 us at 1 kHz is 7.2 degrees; the conjugation in the moment turns the lag into a lead.
INSTANTIATE_TEST_SUITE_P(
    Samples, AcRecoveryTest,
    ::testing::Values(AcCase{"Paramagnet", kGdOxide, 0, "0", 0},
                      AcCase{"Superconductor", kSuperconductor, 0, "0", 0},
                      AcCase{"DelayUncorrected", kGdOxide, 20e-6, "0", 7.2},
                      AcCase{"DelayCorrected", kGdOxide, 20e-6, "2e-5", 0},
                      AcCase{"SuperconductorDelayCorrected", kSuperconductor, 20e-6, "2e-5", 0}),
    [](const auto& param) { return std::string(param.param.name); });

// The module may report a harmonic's induced voltage or that voltage over its number; the
// option's formula gives the harmonic's own moment only in the second case, k times it otherwise.
class HarmonicRecoveryTest : public InstrumentFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(HarmonicRecoveryTest, SuperconductorsOddHarmonics) {
  const bool dividedByK = GetParam();
  auto description = Description(kSuperconductor);
  description.signal.harmonicsDividedByK = dividedByK;
  Bring(description);
  const AcSetup setup{.driveOe = 5, .frequencyHz = 1000, .seconds = 0.1, .gain = -2};
  const int mask = (1 << (3 - 1)) | (1 << (5 - 1));
  const dc::TVsmMeasurement m = MeasureAcThreePoint(setup, mask);

  const sim::instrument::SampleConditions conditions{.temperatureK = 10, .fieldOe = 0, .driveOe = setup.driveOe,
                                                     .frequencyHz = setup.frequencyHz};
  const auto truth = description.sample->Respond(conditions);
  for (int k : {3, 5}) {
    SCOPED_TRACE(k);
    const auto i = static_cast<std::size_t>(k - 2);
    const Complex expected = std::conj(truth.harmonicsEmu[i]) * (dividedByK ? 1.0 : k);
    const auto& moment = m.fMeasureResults.f_hACMomentRI[i];
    EXPECT_GT(std::abs(expected), 1e-5);
    EXPECT_NEAR(moment.R, expected.real(), 0.01 * std::abs(expected)) << expected;
    EXPECT_NEAR(moment.I, expected.imag(), 0.01 * std::abs(expected)) << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, HarmonicRecoveryTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "VoltageOverK" : "InducedVoltage"; });

}  // namespace
}  // namespace sorbex::instrument_test

// The AC run on the virtual instrument: susceptibility and phase against the sample's truth, the
// order of its points, and how it ends.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "tests/runs/AcRunFixture.h"

namespace sorbex::runs::test {
namespace {

constexpr double kDegrees = 180 / std::numbers::pi;

struct SusceptibilityCase {
  const char* name;
  const char* sample;
  int method;
};

class AcSusceptibilityTest : public AcRunFixture, public ::testing::WithParamInterface<SusceptibilityCase> {};

TEST_P(AcSusceptibilityTest, EveryPointMatchesTheTruth) {
  const auto& c = GetParam();
  auto description = Description(c.sample);
  if (c.method == 1) {
    // One point sees the coilset's background whole; the nulling takes it away on an instrument.
    // Until the trim nulling is emulated, the one-point cases run on a balanced coilset.
    description.signal.imbalance = 0;
    description.signal.imbalanceInPhase = 0;
  }
  Prepare(description);
  const std::vector<double> amplitudes{1, 3, 5};
  const std::vector<double> frequencies{100, 500, 1000, 5000};
  ASSERT_TRUE(RunAc(Command(amplitudes, frequencies, c.method)));
  ASSERT_EQ(results_.size(), amplitudes.size() * frequencies.size());
  // Frequencies move first under each amplitude, each point announced to the window once.
  ASSERT_EQ(pointsStarted_.size(), results_.size());
  for (std::size_t i = 0; i < results_.size(); ++i) {
    EXPECT_EQ(pointsStarted_[i].first, amplitudes[i / frequencies.size()]);
    EXPECT_EQ(pointsStarted_[i].second, frequencies[i % frequencies.size()]);
    EXPECT_EQ(results_[i].measurement.fMeasureSetup.fACDriveAmplitude, amplitudes[i / frequencies.size()]);
  }
  EXPECT_EQ(DataRows().size(), results_.size());
  for (const RunResult& r : results_) {
    const auto& m = r.measurement;
    const double drive = m.fMeasureSetup.fACDriveAmplitude;
    const double f = m.fMeasureSetup.fACFrequency;
    SCOPED_TRACE(std::to_string(drive) + " Oe, " + std::to_string(f) + " Hz");
    sim::instrument::SampleConditions conditions;
    conditions.temperatureK = temperatureK_.load();
    conditions.driveOe = drive;
    conditions.frequencyHz = f;
    const auto truth = description.sample->Respond(conditions);
    const std::complex<double> chi{truth.chiReal, truth.chiImag};
    const auto& res = m.fMeasureResults;
    EXPECT_TRUE(m.fMeasureData.fValid) << r.status;
    EXPECT_NEAR(res.fACMomentRI.R / drive, chi.real(), 0.01 * std::abs(chi));
    EXPECT_NEAR(res.fACMomentRI.I / drive, chi.imag(), 0.01 * std::abs(chi));
    const double phase = std::fmod(std::arg(chi) * kDegrees + 450, 360) - 90;
    EXPECT_NEAR(res.fACPhase, phase, 0.5);
  }
  EXPECT_EQ(finished_, 1);
  EXPECT_EQ(requests_.AcMeasuring.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, AcSusceptibilityTest,
                         ::testing::Values(SusceptibilityCase{"ParamagnetOnePoint", kGdOxideSample, 1},
                                           SusceptibilityCase{"ParamagnetThreePoint", kGdOxideSample, 3},
                                           SusceptibilityCase{"ParamagnetFivePoint", kGdOxideSample, 5},
                                           SusceptibilityCase{"SuperconductorOnePoint", kSuperconductorSample, 1},
                                           SusceptibilityCase{"SuperconductorThreePoint", kSuperconductorSample, 3},
                                           SusceptibilityCase{"SuperconductorFivePoint", kSuperconductorSample, 5}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sorbex::runs::test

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
  // The coilset keeps its imbalance: the one-point method relies on the nulling to take it away.
  auto description = Description(c.sample);
  Prepare(description);
  // Above 1 Oe and 100 Hz: below, the one-point result sits on what the nulling leaves of the
  // background (under 1 % of it), which is then a sizeable part of the paramagnet's signal.
  const std::vector<double> amplitudes{2, 3, 5};
  const std::vector<double> frequencies{200, 500, 1000, 5000};
  AcMeasureCommand command = Command(amplitudes, frequencies, c.method);
  command.ac_Nulling = c.method == 1 ? 1 : 0;
  ASSERT_TRUE(RunAc(command));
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

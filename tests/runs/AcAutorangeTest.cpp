// The autorange against a signal that jumps: a superconductor cooled through its transition grows
// its signal a hundredfold between two results, and the lock-in overloads at the gain the small
// signal needed.
#include <gtest/gtest.h>

#include <string>

#include "tests/runs/AcRunFixture.h"

namespace sorbex::runs::test {
namespace {

// Tc 9.2 K, H* 1042 Oe at 5 K: a 5 Oe drive is fully shielded there.
const char* const kNiobiumCylinder =
    "MODEL=SUPERCONDUCTOR\nGEOMETRY=CYLINDER\nRADIUS=1.5\nLENGTH=3\nTC=9.2\nHSTAR0=5000\n";

class AcAutorangeTest : public AcRunFixture {
 protected:
  AcMeasureCommand Sweeping(int autorange, double fixedGain) const {
    AcMeasureCommand command = Command({5}, {1000}, 3);
    command.ac_Nulling = 1;
    command.ac_autorangeMode = autorange;
    command.ac_fixedGain = fixedGain;
    return command;
  }
  double TruthChi() {
    sim::instrument::SampleConditions conditions;
    conditions.temperatureK = temperatureK_.load();
    conditions.driveOe = 5;
    conditions.frequencyHz = 1000;
    return description_.sample->Respond(conditions).chiReal;
  }
  sim::instrument::InstrumentDescription description_ = Description(kNiobiumCylinder);
};

TEST_F(AcAutorangeTest, TheGainBacksOffWhenTheSampleTurnsSuperconducting) {
  Prepare(description_);
  measure_->SetLastAutorangeGain(100);
  // Above the transition only what the nulling leaves is there: the gain stays at 100.
  temperatureK_ = 12;
  ASSERT_TRUE(RunAc(Sweeping(1, 1)));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].measurement.fMeasureData.fValid) << results_[0].status;
  EXPECT_EQ(measure_->LastAutorangeGain(), 100);
  // Cooled to full shielding, the first result at gain 100 overloads: the run retries lower.
  temperatureK_ = 5;
  const double truth = TruthChi();
  ASSERT_LT(truth, -1.6e-3);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    results_.clear();
    ASSERT_TRUE(RunAc(Sweeping(1, 1)));
    ASSERT_EQ(results_.size(), 1u);
    const auto& m = results_[0].measurement;
    ASSERT_TRUE(m.fMeasureData.fValid) << results_[0].status;
    EXPECT_NEAR(m.fMeasureResults.fACMomentRI.R / 5, truth, 0.01 * -truth);
  }
  EXPECT_TRUE(HasTrace("PerformMultiMeasure Switch AR to fixed = 10"));
  EXPECT_LT(measure_->LastAutorangeGain(), 100);
  EXPECT_FALSE(HasStatus("Measure failed, lock-in error on module"));
  EXPECT_EQ(DataRows().size(), 3u);
}

TEST_F(AcAutorangeTest, AFixedGainThatOverloadsIsReportedAsOverloadAndNotMeasured) {
  Prepare(description_);
  temperatureK_ = 5;
  ASSERT_TRUE(RunAc(Sweeping(0, 100)));
  ASSERT_EQ(results_.size(), 1u);
  const auto& m = results_[0].measurement;
  EXPECT_FALSE(m.fMeasureData.fValid);
  EXPECT_EQ(m.fMeasureResults.fMeasureStatus, 1);
  EXPECT_TRUE(HasStatus("Measure failed, signal exceeded maximum voltage"));
  EXPECT_FALSE(HasStatus("Measure failed, lock-in error on module"));
}

}  // namespace
}  // namespace sorbex::runs::test

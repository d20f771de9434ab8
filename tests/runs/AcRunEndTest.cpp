// How the AC run ends and what it refuses: stops, pauses, deactivation, railing, a missing sample
// centre, re-centring with no centring to call; and what it adjusts: the gain, the harmonics.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>

#include "platform/Services.h"
#include "tests/runs/AcRunFixture.h"

namespace sorbex::runs::test {
namespace {

class AcRunEndTest : public AcRunFixture {
 protected:
  // Every row written as valid has a good status; every invalid one a failure status.
  void ExpectRowsHonest() const {
    for (const RunResult& r : results_) {
      const auto& m = r.measurement;
      if (m.fMeasureData.fValid) {
        EXPECT_EQ(m.fMeasureResults.fMeasureStatus, 0) << r.status;
      } else {
        EXPECT_NE(m.fMeasureResults.fMeasureStatus, 0) << r.status;
      }
    }
  }
  void ExpectEndedCleanly() {
    // The waiting sequence is released once, however the run ended.
    EXPECT_EQ(holds_.size(), 1u);
    EXPECT_EQ(requests_.AcMeasuring.load(), 0);
    EXPECT_FALSE(requests_.ACStartRequest.load());
    double drive = -1;
    EXPECT_EQ(module_->GetDriveField(drive), 0);
    EXPECT_EQ(drive, 0);
    ExpectRowsHonest();
  }
};

TEST_F(AcRunEndTest, StopPauseAndDeactivationEndTheRunCleanly) {
  struct Case {
    const char* what;
    std::function<void()> interrupt;
    std::function<void()> after;
  };
  const Case cases[] = {
      {"stop request", [this] { requests_.ACStopRequest.store(true); }, {}},
      {"stop while paused",
       [this] {
         requests_.ACPauseRequest.store(true);
         requests_.ACStopRequest.store(true);
       },
       {}},
      {"deactivation", [this] { platform_.activation().SetState(platform::Activation::kDeactivated); },
       [this] { platform_.activation().SetState(platform::Activation::kInstalled); }},
  };
  Prepare(Description(kGdOxideSample));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    results_.clear();
    holds_.clear();
    // Interrupted once the run has written its first row.
    bool interrupted = false;
    env_.events.result = [&, this](const RunResult& r) {
      results_.push_back(r);
      if (!interrupted) {
        interrupted = true;
        c.interrupt();
      }
    };
    ASSERT_TRUE(RunAc(Command({1, 3, 5}, {100, 1000}, 3)));
    if (c.after) c.after();
    EXPECT_TRUE(interrupted);
    EXPECT_LT(results_.size(), 6u);
    ExpectEndedCleanly();
  }
}

TEST_F(AcRunEndTest, AModuleThatCannotStartEndsTheRunAtItsSetup) {
  Prepare(Description(kGdOxideSample));
  // The module stops answering before the run: its set-up cannot be written.
  instrument_->AcModule()->SetMuted(true);
  ASSERT_TRUE(RunAc(Command({1, 3}, {1000}, 3)));
  instrument_->AcModule()->SetMuted(false);
  bool refused = false;
  for (const auto& text : StatusTexts()) {
    refused = refused || text.rfind("SORBEX Module error, unable to start measurement code 4.", 0) == 0;
  }
  EXPECT_TRUE(refused);
  // Nothing measured at a drive the module never took.
  EXPECT_TRUE(results_.empty());
  EXPECT_FALSE(HasStatus("Measuring AC Magnetization, Drives=1,3, Frequencies=1000"));
  ExpectEndedCleanly();
}

TEST_F(AcRunEndTest, ARailedInputMidRunEndsEachResultInvalidAndTheRunGoesOn) {
  Prepare(Description(kGdOxideSample));
  AcMeasureCommand command = Command({1}, {1000}, 3);
  command.Repetitions = 3;
  env_.events.result = [this](const RunResult& r) {
    results_.push_back(r);
    if (results_.size() == 1) instrument_->AcModule()->SetForcedRailing(true);
  };
  ASSERT_TRUE(RunAc(command));
  ASSERT_EQ(results_.size(), 3u);
  EXPECT_TRUE(results_[0].measurement.fMeasureData.fValid);
  for (std::size_t i = 1; i < results_.size(); ++i) {
    EXPECT_FALSE(results_[i].measurement.fMeasureData.fValid);
    EXPECT_NE(results_[i].measurement.fMeasureResults.fMeasureStatus, 0);
  }
  EXPECT_TRUE(HasStatus("Measure failed, signal exceeded maximum voltage") ||
              HasStatus("Measure failed, lock-in error on module"));
  // The remembered calibration went with the reset after the failure.
  EXPECT_FALSE(measure_->CalibrationValid());
  ExpectEndedCleanly();
}

TEST_F(AcRunEndTest, RefusedStartsMeasureNothing) {
  struct Case {
    const char* what;
    std::function<void(AcMeasureCommand&)> arrange;
    const char* status;
  };
  const Case cases[] = {
      {"re-centring asked",
       [](AcMeasureCommand& c) {
         c.AutoCenter = 1;
         c.fDeltaTemperature = 5;
       },
       "Automatic centring is not available: the AC measurement with re-centring was not started"},
      {"no sample centre", [this](AcMeasureCommand&) { centre_ = dc::NotSetValue; },
       "The sample centre is not set: centre the sample before measuring AC susceptibility"},
  };
  Prepare(Description(kGdOxideSample));
  const double before = instrument_->Motor()->Motion().centreMm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    results_.clear();
    holds_.clear();
    ClearLogs();
    AcMeasureCommand command = Command({1}, {1000}, 3);
    c.arrange(command);
    ASSERT_TRUE(RunAc(command));
    EXPECT_TRUE(HasStatus(c.status));
    // Nothing measured at a place it could not reach: no valid row, the sample where it was.
    for (const RunResult& r : results_) EXPECT_FALSE(r.measurement.fMeasureData.fValid);
    EXPECT_NEAR(instrument_->Motor()->Motion().centreMm, before, 0.01);
    ExpectEndedCleanly();
  }
}

TEST_F(AcRunEndTest, AutorangingMovesTheGainAcrossItsThresholds) {
  Prepare(Description(kGdOxideSample));
  AcMeasureCommand command = Command({1}, {1000}, 3);
  command.ac_autorangeMode = 1;
  command.Repetitions = 3;
  measure_->SetLastAutorangeGain(1);
  ASSERT_TRUE(RunAc(command));
  // A small paramagnet's signal is far below the low threshold at gain 1: up to 10, then 100.
  EXPECT_TRUE(HasTrace("PerformMultiMeasureAR set gain= 10"));
  EXPECT_TRUE(HasTrace("PerformMultiMeasureAR set gain= 100"));
  EXPECT_EQ(measure_->LastAutorangeGain(), 100);
  ASSERT_EQ(results_.size(), 3u);
  EXPECT_TRUE(results_.back().measurement.fMeasureData.fValid);
}

TEST_F(AcRunEndTest, BeanSampleHasOddHarmonics) {
  Prepare(Description(kSuperconductorSample));
  // The module reports a few harmonics at a time: 2 to 6, then 7 to 10.
  std::array<double, 11> moments{};
  for (const auto& [first, last] : {std::pair{2, 6}, std::pair{7, 10}}) {
    results_.clear();
    AcMeasureCommand command = Command({5}, {1000}, 3);
    for (int k = first; k <= last; ++k) command.ac_harmonics |= 1 << (k - 1);
    ASSERT_TRUE(RunAc(command));
    ASSERT_EQ(results_.size(), 1u);
    const auto& r = results_[0].measurement.fMeasureResults;
    for (int k = first; k <= last; ++k) moments[static_cast<std::size_t>(k)] = r.f_hACMoment[static_cast<std::size_t>(k - 2)];
  }
  double largestEven = 0;
  for (int k = 2; k <= 10; k += 2) largestEven = std::max(largestEven, moments[static_cast<std::size_t>(k)]);
  EXPECT_GT(moments[3], 1e-5);
  for (int k = 3; k <= 9; k += 2) {
    EXPECT_GT(moments[static_cast<std::size_t>(k)], 10 * largestEven) << "harmonic " << k;
  }
}

}  // namespace
}  // namespace sorbex::runs::test

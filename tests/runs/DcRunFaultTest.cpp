// DC runs that meet faults: modules leaving the bus, a lock-in whose status cannot be read, a
// pause, deactivation. Each ends cleanly: no failed point written as valid, the sequence released
// once, the hardware free.
#include <cmath>

#include "config/NotSetValue.h"
#include "tests/runs/DcRunFixture.h"

namespace sorbex::runs_test {
namespace {

class DcRunFaultTest : public DcRunFixture {
 protected:
  void BringFixedMoment() { Bring(Description(kFixedMoment)); }
  // The node numbers come from the description, so the tests can silence exactly that module on
  // the simulated bus.
  int MotorNode() const { return instrument_->Description().motor.node; }
  int AcNode() const { return instrument_->Description().acModule.node; }
  // rfind with position 0 matches only at the start of the text, for messages whose tail varies.
  bool HasStatusStarting(const std::string& prefix) const {
    for (const std::string& s : StatusTexts()) {
      if (s.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(DcRunFaultTest, AMotorThatNeverDeliveredItsAmplitudeFailsThePoint) {
  BringFixedMoment();
  StartThread();
  // With a sequence waiting, the run must release its hold once when it ends; holdReleases_ counts
  // that.
  session_->Runs().SequenceWaiting = true;
  // The motor is off the bus from the start: no motion amplitude is ever read in this run.
  bus_->SetNodeSilent(MotorNode(), true);
  // Five points are asked for, but only one result arrives: the first point fails and the run ends
  // there.
  ASSERT_TRUE(RunDc(Command(5, 0.5), 300'000));
  ASSERT_EQ(results_.size(), 1u);
  const auto& m = results_[0].measurement;
  EXPECT_FALSE(m.fMeasureData.fValid);
  EXPECT_EQ(m.fMeasureResults.fMeasureStatus, 6);
  EXPECT_EQ(m.fMeasureResults.fMoment, config::NotSetValue);
  EXPECT_TRUE(HasStatus("Unable to read motor amplitude and phase, measure cancelled"));
  // Without the automatic reset the run ends.
  EXPECT_EQ(recoveries_.load(), 1);
  EXPECT_TRUE(HasStatus("Modules Unable to Communicate, measuring terminated."));
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_FALSE(session_->Hardware().Held());
}

TEST_F(DcRunFaultTest, RowsAfterARecoveredModuleCarryNoStaleStatus) {
  BringFixedMoment();
  // The recovery brings the module back.
  thread_ = std::make_unique<runs::TRunMeasure>(
      [&] {
        runs::RunEnvironment env = env_;
        env.recoverModules = [this] {
          ++recoveries_;
          bus_->SetNodeSilent(AcNode(), false);
          return true;
        };
        return env;
      }(),
      session_->Runs());
  StartThread();
  // The AC module is silenced once two results are in, and only before any recovery, so there is
  // exactly one outage.
  ASSERT_TRUE(RunDc(Command(6, 0.5), 120'000, [&] {
    if (results_.size() == 2 && recoveries_.load() == 0) bus_->SetNodeSilent(AcNode(), true);
  }));
  ASSERT_EQ(results_.size(), 6u);
  EXPECT_EQ(recoveries_.load(), 1);
  EXPECT_TRUE(HasStatus("Timeout on waiting for measure completion, measure cancelled"));
  int failed = 0;
  for (std::size_t i = 0; i < results_.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& m = results_[i].measurement;
    if (!m.fMeasureData.fValid) {
      ++failed;
      // The point caught by the outage fails with status 3 (timeout) and never among the first
      // two.
      EXPECT_EQ(m.fMeasureResults.fMeasureStatus, 3);
      EXPECT_GE(i, 2u);
      continue;
    }
    EXPECT_EQ(m.fMeasureResults.fMeasureStatus, 0);
    EXPECT_NEAR(m.fMeasureResults.fMoment / 1e-3, 1, 0.01);
  }
  EXPECT_EQ(failed, 1);
  EXPECT_TRUE(results_.back().measurement.fMeasureData.fValid);
}

TEST_F(DcRunFaultTest, ALockinWhoseStatusCannotBeReadAfterItsStartIsAnError) {
  BringFixedMoment();
  StartThread();
  session_->Runs().SequenceWaiting = true;
  // With the AC module silent from the start, the run cannot start its first point, so it writes
  // no result but still releases the sequence and the hardware.
  bus_->SetNodeSilent(AcNode(), true);
  ASSERT_TRUE(RunDc(Command(3, 0.5), 120'000));
  EXPECT_TRUE(HasStatusStarting("SORBEX Module error, unable to start measurement code 1.-1."));
  EXPECT_TRUE(results_.empty());
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_FALSE(session_->Hardware().Held());
}

TEST_F(DcRunFaultTest, APauseHoldsThePointsUntilLifted) {
  BringFixedMoment();
  StartThread();
  // -1 means the pause has not been requested yet.
  std::int64_t pausedAt = -1;
  std::size_t rowsAtPause = 0;
  ASSERT_TRUE(RunDc(Command(4, 0.5), 120'000, [&] {
    const std::int64_t now = platform_.clock().NowMs();
    if (pausedAt < 0 && results_.size() == 2) {
      session_->Runs().DCPauseRequest = true;
      pausedAt = now;
    }
    // After 10 s of clock in pause, the count is taken and the pause lifted; the run must then
    // finish all four points.
    if (pausedAt >= 0 && session_->Runs().DCPauseRequest.load() && now - pausedAt >= 10'000) {
      // A point under way when the pause came may finish; none starts after it.
      EXPECT_LE(results_.size(), 3u);
      rowsAtPause = results_.size();
      session_->Runs().DCPauseRequest = false;
    }
  }));
  EXPECT_GE(rowsAtPause, 2u);
  EXPECT_EQ(results_.size(), 4u);
  EXPECT_TRUE(HasStatus("Measuring resumed"));
  for (const runs::RunResult& r : results_) EXPECT_TRUE(r.measurement.fMeasureData.fValid);
}

TEST_F(DcRunFaultTest, DeactivationEndsTheRunAndTheThread) {
  BringFixedMoment();
  StartThread();
  // A continuous run (MeasureType 0) that a sequence waits on, deactivated once it has at least
  // two rows.
  StartContinuousRunForASequence();
  ASSERT_GE(results_.size(), 2u);
  platform_.activation().SetState(platform::Activation::kDeactivated);
  // The thread must stop being busy within 30 s of clock after deactivation.
  EXPECT_TRUE(DriveWorkers([&] { return thread_->Busy() ? 1 : 0; }, 30'000));
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_EQ(session_->Runs().DCRunState.load(), 0);
  EXPECT_FALSE(session_->Hardware().Held());
  for (const runs::RunResult& r : results_) EXPECT_TRUE(r.measurement.fMeasureData.fValid);
  // Activation is put back to installed before the fixture tears down.
  platform_.activation().SetState(platform::Activation::kInstalled);
}

}  // namespace
}  // namespace sorbex::runs_test

// The hold of a sequence that waited on an AC run belongs to that run: a DC run after it must not
// release it again (the hold then would be another command's).
#include <gtest/gtest.h>

#include <atomic>

#include "DcRunFixture.h"

namespace sorbex::runs_test {
namespace {

class SequenceHoldTest : public DcRunFixture {};

TEST_F(SequenceHoldTest, AnAcRunTheSequenceWaitedOnLeavesNoReleaseForTheNextDcRun) {
  Bring(Description(kFixedMoment));
  std::atomic<int> acRuns{0};
  // Ends as the AC run does: clears its request and releases the hold once.
  thread_ = std::make_unique<runs::TRunMeasure>(
      env_, session_->Runs(), [this, &acRuns](const runs::AcMeasureCommand&, int, const bus::HardwareToken&, std::stop_token) {
        session_->Runs().ACStartRequest = false;
        env_.releaseHoldoff(4.1);
        ++acRuns;
      });
  StartThread();
  session_->Runs().SequenceWaiting = true;
  session_->Runs().RequestAc(runs::AcMeasureCommand{});
  ASSERT_TRUE(RunDc(Command(1), 60'000));
  EXPECT_EQ(acRuns.load(), 1);
  EXPECT_EQ(holdReleases_.load(), 1);
  StopThread();
}

}  // namespace
}  // namespace sorbex::runs_test

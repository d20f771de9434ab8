// The hold of a sequence that waited on an AC run belongs to that run: a DC run after it must not
// release it again (the hold then would be another command's).
#include <gtest/gtest.h>

#include <atomic>

#include "DcRunFixture.h"
#include "sequence/MeasureCommandClasses.h"
#include "sim/host/HostStandIn.h"

namespace sorbex::runs_test {
namespace {

class SequenceHoldTest : public DcRunFixture {};

TEST_F(SequenceHoldTest, AnAcRunTheSequenceWaitedOnLeavesNoReleaseForTheNextDcRun) {
  Bring(Description(kFixedMoment));
  std::atomic<int> acRuns{0};
  // Ends as the AC run does: clears its request, and takes the waiting sequence's flag as it
  // releases the hold once.
  thread_ = std::make_unique<runs::TRunMeasure>(
      env_, session_->Runs(), [this, &acRuns](const runs::AcMeasureCommand&, int, const bus::HardwareToken&, std::stop_token) {
        session_->Runs().ACStartRequest = false;
        if (session_->Runs().SequenceWaiting.exchange(false)) env_.releaseHoldoff(4.1);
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

// A DC line of a sequence on the instrument, as the host runs it: the hold is the run's once it
// starts, and is released once, at its end or after an abort.
class SequenceLineTest : public DcRunFixture {
 protected:
  SequenceLineTest() {
    standIn_->SetMacroRunning(true);
    host_ = &client_;
  }
  // The session talks to the host until it goes: before the host does.
  ~SequenceLineTest() override {
    StopThread();
    session_.reset();
  }
  std::shared_ptr<sequence::SequenceContext> Context() {
    auto c = std::make_shared<sequence::SequenceContext>();
    c->runs = &session_->Runs();
    c->datafiles = &session_->DataFiles();
    c->clock = &platform_.clock();
    c->sampleCenter = [this] { return session_->SampleCenter(); };
    c->status = [this](int, const std::string& text) { statuses_.push_back(text); };
    c->releaseHoldoff = [this](double) { ++holdReleases_; };
    return c;
  }
  bool Ended(int runs) {
    return DriveWorkers([&] { return finished_.load() >= runs && !thread_->Busy() ? 0 : 1; }, 120'000);
  }
  std::vector<std::string> statuses_;
  std::shared_ptr<sim::HostStandIn> standIn_ = std::make_shared<sim::HostStandIn>();
  services::HostClient client_{standIn_};
};

TEST_F(SequenceLineTest, ACountedLineRunsToItsEndAndReleasesTheHoldOnce) {
  Bring(Description(kFixedMoment));
  StartThread();
  sequence::DcCommandClass dc(Context());
  EXPECT_EQ(dc.RunSeqCmd("SRX2AD 0 1 0 1 40 1 2 1 1 \"A/C,0,0,0,0\""), 0);
  EXPECT_EQ(holdReleases_.load(), 0);
  ASSERT_TRUE(Ended(1));
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_EQ(results_.size(), 2u);
  EXPECT_GE(DataRows().size(), 2u);
  StopThread();
}

TEST_F(SequenceLineTest, AnAbortedLineReleasesTheHoldOnceAndTheThreadIdles) {
  Bring(Description(kFixedMoment));
  StartThread();
  sequence::DcCommandClass dc(Context());
  EXPECT_EQ(dc.RunSeqCmd("SRX2AD 0 1 0 1 40 1 100 1 1 \"A/C,0,0,0,0\""), 0);
  ASSERT_TRUE(DriveWorkers([&] { return results_.empty() ? 1 : 0; }, 60'000));
  // The host's abort comes on its own thread here, so that this one can drive the clock.
  std::atomic<bool> aborted{false};
  std::thread host([&] {
    dc.AbortMeasure(0);
    aborted = true;
  });
  const bool done = DriveWorkers([&] { return aborted.load() && !thread_->Busy() ? 0 : 1; }, 60'000);
  host.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(holdReleases_.load(), 1);
  EXPECT_LT(results_.size(), 100u);
  EXPECT_EQ(session_->Runs().DCRunState.load(), 0);
  StopThread();
}

}  // namespace
}  // namespace sorbex::runs_test

// The main window's model with other threads: a run's transfers on a module the poll also reads,
// and a recovery asked for by a run's thread.
#include <atomic>
#include <thread>

#include "VsmFixture.h"
#include "bus/MotorDictionary.h"
#include "cancomm/BoardControl.h"

namespace sorbex::session::test {
namespace {

using VsmThreads = VsmFixture;

// The poll's temperature and alive reads and a run's reads of the same module each get their own
// answer: the bus library runs one transfer per node at a time.
TEST_F(VsmThreads, ThePollAndARunShareAModule) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Initialize();
  const auto motor = session_->Motor();
  ASSERT_NE(motor, nullptr);
  const std::int64_t pollBefore = motor->Status.LastTemperatureReadMs.load();

  // Until the poll has read the same module a few times meanwhile.
  constexpr int kMaxRounds = 5000;
  std::atomic<int> rounds{0};
  std::atomic<int> finished{0};
  std::atomic<int> failures{0};
  std::jthread run([&] {
    while (motor->Status.LastTemperatureReadMs.load() < pollBefore + 3 * VsmMain::kPollMs && ++rounds < kMaxRounds) {
      double position = -1;
      if (motor->ReadSDO(bus::motor::kActualPosition, position) != 0 || position < -1e3) ++failures;
      std::string text = main_->SystemStatusText();
      if (text.empty()) ++failures;
    }
    ++finished;
  });
  const bool ended = DriveWorkers([&] { return 1 - finished.load(); }, 120'000, [&] {
    cancomm::WaitCallbacksIdle(session_->Link().Handle());
    platform_.dispatcher().ProcessPending();
  });
  run.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LT(rounds.load(), kMaxRounds);
  EXPECT_EQ(operationalState_.load(), 0);
  EXPECT_EQ(main_->Tag(), PollTag::Running);
}

// A run's thread asks; the recovery runs on the user-interface thread and the run waits for it.
TEST_F(VsmThreads, ARecoveryAskedForByAnotherThreadRunsOnTheUserInterfaceThread) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings + "AUTORESET=1\n");
  Initialize();
  const auto motor = session_->Motor();
  ClearLogs();

  std::atomic<int> outcome{-2};
  std::atomic<int> finished{0};
  std::jthread run([&] {
    outcome = main_->RequestRecovery();
    ++finished;
  });
  const bool ended = DriveWorkers([&] { return 1 - finished.load(); }, 60'000, [&] {
    cancomm::WaitCallbacksIdle(session_->Link().Handle());
    platform_.dispatcher().ProcessPending();
  });
  run.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(outcome.load(), 0);
  EXPECT_TRUE(HasStatus("Modules Unable to Communicate, Resetting..."));
  EXPECT_TRUE(HasStatus("SORBEX II Ready"));
  EXPECT_EQ(session_->Motor(), motor);
  EXPECT_EQ(operationalState_.load(), 0);
}

}  // namespace
}  // namespace sorbex::session::test

namespace sorbex::session::test {
namespace {

// The measurement thread lives from the poll's start to deactivation; a run in progress ends with
// it, and the modules are still there when it does.
TEST_F(VsmThreads, TheMeasurementThreadEndsAtDeactivationBeforeTheModulesGo) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Initialize();
  ASSERT_TRUE(session_->RunsStarted());
  std::atomic<bool> stopped{false};
  std::jthread stopper([&] {
    main_->Stop();
    stopped = true;
  });
  EXPECT_TRUE(DriveWorkers([&] { return stopped.load() ? 0 : 1; }, 60'000, [&] {
    if (session_->Connected()) cancomm::WaitCallbacksIdle(session_->Link().Handle());
    platform_.dispatcher().ProcessPending();
  }));
  stopper.join();
  EXPECT_FALSE(session_->RunsStarted());
  EXPECT_TRUE(session_->Connected());
  EXPECT_TRUE(session_->Runs().DCStopRequest.load());
}

}  // namespace
}  // namespace sorbex::session::test

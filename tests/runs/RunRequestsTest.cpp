// A request reaches an idle run thread at once, with the command as it was when asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ManualClock.h"
#include "runs/RunRequests.h"

namespace sorbex::runs {
namespace {

TEST(RunRequests, ARequestWakesTheIdleThreadWithACopyOfTheCommand) {
  platform::ManualClock clock;
  RunRequests requests;
  std::atomic<bool> started{false};
  DcMeasureCommand seen;
  std::stop_source stop;
  std::jthread thread([&] {
    while (!stop.stop_requested()) {
      requests.RunWakeEvent.WaitFor(clock, 1'000'000, stop.get_token());
      if (requests.DCStartRequest.exchange(false)) {
        seen = requests.DcCommand();
        started = true;
        return;
      }
    }
  });
  DcMeasureCommand command;
  command.Repetitions = 20;
  requests.RequestDc(command);
  command.Repetitions = 3;  // the window's next edit
  thread.join();
  ASSERT_TRUE(started.load());
  EXPECT_EQ(seen.Repetitions, 20);
  EXPECT_EQ(clock.NowMs(), 0);
}

}  // namespace
}  // namespace sorbex::runs

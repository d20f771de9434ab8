// The run thread's wake-up: a signal ends a wait early, is kept for the next wait, and a wait
// without one lasts its bound.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ManualClock.h"
#include "platform/WakeEvent.h"

namespace sorbex::platform {
namespace {

TEST(WakeEvent, ASignalBeforeTheWaitIsKeptForItAndUsedOnce) {
  ManualClock clock;
  WakeEvent event;
  event.Signal();
  EXPECT_TRUE(event.WaitFor(clock, 25));
  EXPECT_EQ(clock.NowMs(), 0);
  EXPECT_FALSE(event.WaitFor(clock, 25));
  EXPECT_EQ(clock.NowMs(), 25);
}

TEST(WakeEvent, ASignalEndsAWorkersWaitAndAStopEndsItUnsignalled) {
  ManualClock clock;
  WakeEvent event;
  std::atomic<int> woken{-1};
  std::stop_source stop;
  {
    std::jthread worker([&] { woken = event.WaitFor(clock, 1'000'000, stop.get_token()) ? 1 : 0; });
    while (woken.load() < 0) {
      event.Signal();
      std::this_thread::yield();
    }
  }
  EXPECT_EQ(woken.load(), 1);
  EXPECT_LT(clock.NowMs(), 1'000'000);
  event.WaitFor(clock, 0);  // a signal sent after the wake-up

  woken = -1;
  {
    std::jthread worker([&] { woken = event.WaitFor(clock, 1'000'000, stop.get_token()) ? 1 : 0; });
    stop.request_stop();
  }
  EXPECT_EQ(woken.load(), 0);
}

}  // namespace
}  // namespace sorbex::platform

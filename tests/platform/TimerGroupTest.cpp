/*
 * Tests a TimerGroup that runs callbacks when their delay has passed on the clock it was built
 * with. Most cases use a ManualClock, so due callbacks are expected to have run by the time
 * Advance returns. The cases cover firing order, Pending counts, cancellation by Close or
 * destruction, callbacks that schedule, close or destroy their own group, a Close from another
 * thread, lock ordering against callbacks, and a RealClock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ManualClock.h"
#include "platform/RealClock.h"
#include "platform/TimerGroup.h"

namespace sorbex::platform {
namespace {

// Each callback records the clock at its run, so the expected times show the clock stepping to
// each due time inside one Advance. A negative delay counts as due at once. After Advance(15),
// timers due at 0 and 10 have run and only the one due at 30 is pending.
TEST(TimerGroup, RunsEachCallbackOnceAtItsTimeAndForgetsItAfterwards) {
  ManualClock clock;
  TimerGroup group(clock);
  std::vector<std::pair<int, std::int64_t>> fired;
  ASSERT_TRUE(group.After(30, [&] { fired.emplace_back(3, clock.NowMs()); }));
  ASSERT_TRUE(group.After(10, [&] { fired.emplace_back(1, clock.NowMs()); }));
  ASSERT_TRUE(group.After(-5, [&] { fired.emplace_back(0, clock.NowMs()); }));  // due at once
  EXPECT_EQ(group.Pending(), 3u);
  clock.Advance(15);
  EXPECT_EQ(group.Pending(), 1u);
  clock.Advance(100);
  EXPECT_EQ(group.Pending(), 0u);
  const std::vector<std::pair<int, std::int64_t>> expected{{0, 0}, {1, 10}, {3, 30}};
  EXPECT_EQ(fired, expected);
}

// Both ways of ending the group must drop the 50 ms timer. Only the 5 ms one runs, so ran stays 1
// after another 100 ms.
TEST(TimerGroup, ClosingOrDestroyingCancelsWhatIsOutstanding) {
  struct Case {
    const char* name;
    bool destroy;
  };
  for (const Case c : {Case{"closed", false}, Case{"destroyed", true}}) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    auto group = std::make_unique<TimerGroup>(clock);
    int ran = 0;
    ASSERT_TRUE(group->After(5, [&] { ++ran; }));
    ASSERT_TRUE(group->After(50, [&] { ++ran; }));
    clock.Advance(10);
    EXPECT_EQ(ran, 1);
    if (c.destroy) {
      group.reset();
    } else {
      group->Close();
      EXPECT_EQ(group->Pending(), 0u);
      EXPECT_FALSE(group->After(1, [&] { ++ran; }));
      group->Close();  // idempotent
    }
    clock.Advance(100);
    EXPECT_EQ(ran, 1);
  }
}

// One Advance(100) must also run timers scheduled during it: each tick schedules the next 10 ms
// later, giving 10, 20, 30, 40, and stops after four.
TEST(TimerGroup, ACallbackMayScheduleTheNextOne) {
  ManualClock clock;
  TimerGroup group(clock);
  std::vector<std::int64_t> ticks;
  std::function<void()> tick = [&] {
    ticks.push_back(clock.NowMs());
    if (ticks.size() < 4) {
      EXPECT_TRUE(group.After(10, tick));
    }
  };
  ASSERT_TRUE(group.After(10, tick));
  clock.Advance(100);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{10, 20, 30, 40}));
  EXPECT_EQ(group.Pending(), 0u);
}

// The 20 ms timer must not run once the 10 ms callback has closed or destroyed the group. In the
// destroy case the unique_ptr is left null.
TEST(TimerGroup, ACallbackMayCloseOrDestroyItsOwnGroup) {
  struct Case {
    const char* name;
    bool destroy;
  };
  for (const Case c : {Case{"closes", false}, Case{"destroys", true}}) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    auto group = std::make_unique<TimerGroup>(clock);
    int later = 0;
    ASSERT_TRUE(group->After(10, [&] {
      if (c.destroy) {
        group.reset();
      } else {
        group->Close();
        EXPECT_FALSE(group->After(1, [&] { ++later; }));
      }
    }));
    ASSERT_TRUE(group->After(20, [&] { ++later; }));
    clock.Advance(100);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(group == nullptr, c.destroy);
  }
}

// Close from another thread must block until the callback already running returns, so the closer
// sees finished as true.
TEST(TimerGroup, ClosingFromAnotherThreadWaitsForTheRunningCallback) {
  ManualClock clock;
  TimerGroup group(clock);
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> refused{false};
  ASSERT_TRUE(group.After(10, [&] {
    entered = true;
    // Until the closer has shut the group, bounded so a fault cannot hang the test.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (group.After(1000, [] {}) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    refused = !group.After(1000, [] {});
    // Gives a closer that does not wait the time to return before this callback ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    finished = true;
  }));
  auto closer = std::async(std::launch::async, [&] {
    while (!entered) std::this_thread::yield();
    group.Close();
    return finished.load();
  });
  clock.Advance(20);
  EXPECT_TRUE(closer.get());
  EXPECT_TRUE(refused);
  // The 1000 ms timers the loop scheduled before the close must not survive it.
  clock.Advance(2000);  // what the callback scheduled before the close was cancelled with the rest
  EXPECT_EQ(group.Pending(), 0u);
}

// The feeder calls After while holding owner, and every callback takes owner. The test only
// completes if the group does not hold its own lock while running callbacks and also take it in
// After.
TEST(TimerGroup, MayBeFedWithALockHeldThatItsCallbacksTake) {
  ManualClock clock;
  TimerGroup group(clock);
  std::mutex owner;  // as a module's own lock
  std::atomic<int> ran{0};
  constexpr int kTimers = 200;
  std::jthread feeder([&] {
    for (int i = 0; i < kTimers; ++i) {
      std::lock_guard lock(owner);
      group.After(1, [&] {
        std::lock_guard inner(owner);
        ++ran;
      });
    }
  });
  // Bounded at 100000 steps so the test cannot spin forever. The yield every 64 steps lets the
  // feeder thread make progress.
  for (int i = 0; i < 100'000 && ran < kTimers; ++i) {
    clock.Advance(1);
    if (i % 64 == 0) std::this_thread::yield();
  }
  feeder.join();
  // Runs any timers the feeder added after the loop's last step.
  clock.Advance(10);
  EXPECT_EQ(ran, kTimers);
  EXPECT_EQ(group.Pending(), 0u);
}

// With a RealClock, zero-delay timers may be running on another thread when Close is called. The
// count is then sampled, and it must not change during the next 200 µs. Fifty rounds give the race
// many chances to show.
TEST(TimerGroup, OnARealClockNothingRunsAfterClose) {
  RealClock clock;
  std::atomic<int> ran{0};
  for (int round = 0; round < 50; ++round) {
    TimerGroup group(clock);
    for (int i = 0; i < 20; ++i) group.After(0, [&] { ++ran; });
    group.Close();
    const int seen = ran;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_EQ(ran, seen);
  }
}

}  // namespace
}  // namespace sorbex::platform

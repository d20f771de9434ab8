/*
 * Exercises the two clocks. ManualClock's time moves only through Advance, SleepFor on the driving
 * thread, or DriveWorkers. RealClock follows real time multiplied by a speed factor and runs
 * timers on its own thread. The tests cover timer order and repetition, cancellation (including
 * from inside a callback), worker sleeps that end at their deadline or at a stop token, and the
 * bound after which DriveWorkers gives up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/ManualClock.h"
#include "platform/RealClock.h"
#include "platform/Waits.h"

namespace sorbex::platform {
namespace {

TEST(ManualClock, DrivingThreadSleepAdvancesAndFiresTimersInOrder) {
  // The wall time starts 50 ms before midnight at the end of a year, so after the 65 ms sleep
  // WallNow reads 15 ms past midnight in the next year.
  ManualClock clock(DateTime{2026, 12, 31, 23, 59, 59, 950});
  std::vector<std::pair<int, std::int64_t>> fired;
  // The arguments are the first delay and the repeat interval, with 0 meaning once: (20, 20) fires
  // at 20, 40 and 60, while (30, 0) fires once.
  clock.AddTimer(30, 0, [&] { fired.emplace_back(3, clock.NowMs()); });
  clock.AddTimer(10, 0, [&] { fired.emplace_back(1, clock.NowMs()); });
  clock.AddTimer(20, 20, [&] { fired.emplace_back(2, clock.NowMs()); });

  EXPECT_EQ(clock.NowMs(), 0);
  EXPECT_TRUE(clock.SleepFor(65));
  EXPECT_EQ(clock.NowMs(), 65);
  // Timers fire in due-time order, not in the order they were added, and NowMs inside each
  // callback reads that timer's due time.
  const std::vector<std::pair<int, std::int64_t>> expected{{1, 10}, {2, 20}, {3, 30}, {2, 40}, {2, 60}};
  EXPECT_EQ(fired, expected);
  // Seconds is the same elapsed time in seconds: 65 ms is 0.065.
  EXPECT_DOUBLE_EQ(clock.Seconds(), 0.065);
  EXPECT_EQ(clock.WallNow(), (DateTime{2027, 1, 1, 0, 0, 0, 15}));
}

TEST(ManualClock, CancelledTimerNeverRunsAgain) {
  ManualClock clock;
  int count = 0;
  // self is captured by reference, so the callback sees the id once AddTimer has returned.
  TimerId self = 0;
  self = clock.AddTimer(5, 5, [&] {
    if (++count == 2) clock.CancelTimer(self);  // cancelling from inside must not deadlock
  });
  clock.Advance(100);
  // The timer is due at 5 and 10 and cancels itself on the second call, so 100 ms of advancing
  // leaves the count at 2.
  EXPECT_EQ(count, 2);
  const TimerId other = clock.AddTimer(5, 0, [&] { ++count; });
  // Cancelling before the due time means the callback never runs at all.
  clock.CancelTimer(other);
  clock.Advance(10);
  EXPECT_EQ(count, 2);
}

TEST(ManualClock, WorkerSleepEndsAtItsDeadline) {
  ManualClock clock;
  std::atomic<bool> woke{false};
  std::atomic<std::int64_t> wokeAt{-1};
  std::jthread worker([&] {
    EXPECT_TRUE(clock.SleepFor(100));
    wokeAt = clock.NowMs();
    woke = true;
  });
  // Gives the worker time to enter its sleep; without an Advance the clock stays at 0, so the
  // worker must still be asleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(woke);
  // The worker wakes only once the clock has moved 100 ms past its start.
  for (int i = 0; i < 2000 && !woke; ++i) {
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(woke);
  EXPECT_GE(wokeAt.load(), 100);
}

TEST(ManualClock, WorkerSleepEndsAtStop) {
  ManualClock clock;
  std::stop_source deactivation;
  std::atomic<int> result{-1};
  std::jthread worker([&](std::stop_token own) {
    // SleepUnlessStopped returns false when either stop token ends the sleep; here the
    // deactivation source does.
    result = SleepUnlessStopped(clock, 1'000'000, deactivation.get_token(), own) ? 1 : 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  deactivation.request_stop();
  worker.join();
  EXPECT_EQ(result, 0);
  // The stop released the sleep without moving the clock.
  EXPECT_EQ(clock.NowMs(), 0);
}

// Workers busy between their sleeps (as a worker starved of the CPU is) see time stand still:
// the clock steps only while every running worker waits on it.
TEST(ManualClock, DrivenWorkersNeverSeeTimePassWhileTheyRun) {
  ManualClock clock;
  constexpr int kWorkers = 3;
  std::atomic<int> finished{0};
  std::atomic<int> moved{0};
  std::vector<std::jthread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int round = 0; round < 5; ++round) {
        const std::int64_t before = clock.NowUs();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (clock.NowUs() != before) ++moved;
        clock.SleepFor(3);
      }
      ++finished;
    });
  }
  // The callback reports how many workers are still running. DriveWorkers keeps stepping the clock
  // while they wait, within a 1'000'000 ms bound. Five 3 ms sleeps per worker give at least 15 ms.
  EXPECT_TRUE(clock.DriveWorkers([&] { return kWorkers - finished.load(); }, 1'000'000));
  EXPECT_EQ(moved.load(), 0);
  EXPECT_GE(clock.NowMs(), 15);
}

TEST(ManualClock, DrivingGivesUpAfterItsBound) {
  ManualClock clock;
  std::stop_source stop;
  std::jthread sleeper([&] { clock.SleepFor(1'000'000, stop.get_token()); });
  // The callback always reports one worker left, so driving runs to the 50 ms bound and returns
  // false.
  EXPECT_FALSE(clock.DriveWorkers([] { return 1; }, 50));
  EXPECT_EQ(clock.NowMs(), 50);
  // The stop ends the 1'000'000 ms sleep, so the jthread's destructor can join.
  stop.request_stop();
}

TEST(RealClock, SpeedFactorScalesTimeAndTimersRun) {
  // At speed 100, 1000 clock ms pass in about 10 real ms.
  RealClock clock(100.0);
  std::atomic<int> ticks{0};
  const auto realStart = std::chrono::steady_clock::now();
  const TimerId id = clock.AddTimer(100, 100, [&] { ++ticks; });
  EXPECT_TRUE(clock.SleepFor(1000));  // 10 ms of real time
  EXPECT_GE(clock.NowMs(), 1000);
  EXPECT_GE(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(9));
  // A loaded machine may start the timer thread late; wait for the first tick with a bound.
  for (int i = 0; i < 5000 && ticks == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(ticks, 1);
  clock.CancelTimer(id);
  // After cancelling, 20 real ms (about 2000 clock ms, or twenty 100 ms intervals) must add no
  // tick.
  const int seen = ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ticks, seen);
}

TEST(RealClock, TimerAddedWhileTheThreadWaitsRunsWhenDue) {
  RealClock clock;
  // A timer due in 600 s leaves the timer thread waiting on a far deadline.
  const TimerId late = clock.AddTimer(600'000, 0, [] {});
  // Earlier than the one the timer thread waits for, then again once nothing is left to wait for.
  for (int round = 0; round < 2; ++round) {
    std::promise<void> ran;
    // In round 0 this immediate timer must wake the thread while it waits for the late one; in
    // round 1 the late one has been cancelled, so nothing else is pending.
    clock.AddTimer(0, 0, [&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    clock.CancelTimer(late);
  }
}

TEST(RealClock, SleepEndsEarlyAtStop) {
  RealClock clock;
  std::stop_source stop;
  // The stop is already requested, so SleepFor returns false at once instead of waiting 60 s of
  // clock time.
  stop.request_stop();
  EXPECT_FALSE(clock.SleepFor(60'000, stop.get_token()));
}

}  // namespace
}  // namespace sorbex::platform

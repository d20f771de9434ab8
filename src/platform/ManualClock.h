#pragma once
// A clock that moves only when told to, so a whole instrument runs deterministically in a test.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace sorbex::platform {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(DateTime wallStart = DateTime{2026, 1, 1, 12, 0, 0, 0});

  std::int64_t NowUs() const override;
  DateTime WallNow() const override;
  // On the driving thread: advances the clock by ms. Elsewhere: blocks until the clock gets there.
  bool SleepFor(std::int64_t ms, std::stop_token stop = {}) override;
  TimerId AddTimer(std::int64_t delayMs, std::int64_t periodMs, Callback cb) override;
  void CancelTimer(TimerId id) override;
  bool IsManual() const override { return true; }

  // Moves the clock forward, running every timer that falls due in order of its due time, with the
  // clock standing at that time while it runs.
  void AdvanceUs(std::int64_t us);
  void Advance(std::int64_t ms) { AdvanceUs(ms * 1000); }
  // The thread whose sleeps advance the clock (the one that created it, unless changed).
  void SetDrivingThread(std::thread::id id);

  // Threads asleep on this clock whose wake-up time is still ahead and who were not woken otherwise.
  int ThreadsWaitingOnTime() const;
  // For a test whose worker threads wait on this clock: moves it a millisecond at a time, each step
  // only once every running worker waits on time, so a worker starved of the CPU never sees its
  // deadlines pass without it. A worker blocked elsewhere for long still gets a step now and then.
  // True once `running` says none runs; false if they still run after maxMs of clock. beforeStep
  // runs before each step, on this thread.
  bool DriveWorkers(const std::function<int()>& running, std::int64_t maxMs,
                    const std::function<void()>& beforeStep = {});

 private:
  struct Timer {
    std::int64_t dueUs;
    std::int64_t periodUs;
    Callback cb;
  };

  mutable std::mutex mutex_;
  std::condition_variable_any moved_;
  std::mutex advanceMutex_;
  std::int64_t nowUs_ = 0;
  std::int64_t wallStartUs_;
  std::thread::id driver_;
  TimerId nextId_ = 1;
  std::map<TimerId, Timer> timers_;
  struct Sleeper {
    std::int64_t deadlineUs;
    const std::stop_token* stop;
  };
  std::uint64_t nextSleeper_ = 1;
  std::map<std::uint64_t, Sleeper> sleepers_;
  TimerId running_ = 0;
  std::thread::id runningThread_;
};

}  // namespace sorbex::platform

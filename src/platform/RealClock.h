#pragma once
// The process clock in real time, optionally running faster so a whole virtual instrument can be
// watched in less time.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace sorbex::platform {

class RealClock final : public Clock {
 public:
  // speed: clock seconds per real second (1 = real time), within kMinClockSpeed to kMaxClockSpeed
  // (std::invalid_argument otherwise).
  explicit RealClock(double speed = 1.0);
  ~RealClock() override;
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;

  std::int64_t NowUs() const override;
  DateTime WallNow() const override;
  bool SleepFor(std::int64_t ms, std::stop_token stop = {}) override;
  TimerId AddTimer(std::int64_t delayMs, std::int64_t periodMs, Callback cb) override;
  void CancelTimer(TimerId id) override;
  bool IsManual() const override { return false; }

  double Speed() const { return speed_; }

 private:
  using Steady = std::chrono::steady_clock;
  struct Timer {
    std::int64_t dueUs;
    std::int64_t periodUs;
    Callback cb;
  };

  Steady::time_point RealDeadline(std::int64_t clockUs) const;
  void TimerLoop(std::stop_token stop);

  const double speed_;
  const Steady::time_point start_;
  std::int64_t wallStartSeconds_ = 0;
  std::int64_t wallStartMs_ = 0;

  std::mutex mutex_;
  std::condition_variable_any changed_;
  TimerId nextId_ = 1;
  std::uint64_t changes_ = 0;  // timers added or cancelled; wakes the timer thread
  std::map<TimerId, Timer> timers_;
  TimerId running_ = 0;
  std::thread::id timerThreadId_;
  std::jthread timerThread_;
};

}  // namespace sorbex::platform

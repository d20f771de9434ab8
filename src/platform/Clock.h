#pragma once
// The process clock: the time base of waits, time-outs, bus time stamps, file dates and emulator work.
#include <cstdint>
#include <functional>
#include <stop_token>

#include "platform/DateTime.h"

namespace sorbex::platform {

using TimerId = std::uint64_t;

class Clock {
 public:
  using Callback = std::function<void()>;

  virtual ~Clock() = default;

  // Microseconds since the clock's time base (0 at its start).
  virtual std::int64_t NowUs() const = 0;
  // Milliseconds since the time base; the option's MsClock.
  std::int64_t NowMs() const { return NowUs() / 1000; }
  // Seconds since the time base; the bus time stamp.
  double Seconds() const { return static_cast<double>(NowUs()) / 1e6; }
  // The local wall-clock date and time; it moves with this clock.
  virtual DateTime WallNow() const = 0;

  // Blocks until ms have passed on this clock or stop is requested. Returns true when the full
  // time passed. On a manual clock's driving thread it advances the clock instead of blocking.
  virtual bool SleepFor(std::int64_t ms, std::stop_token stop = {}) = 0;

  // Runs cb after delayMs and then every periodMs (0: once). Callbacks run on the clock's timer
  // context: they must be short and must not block on the clock.
  virtual TimerId AddTimer(std::int64_t delayMs, std::int64_t periodMs, Callback cb) = 0;
  // After it returns, the timer's callback is not running and will not run again.
  virtual void CancelTimer(TimerId id) = 0;

  // True for a clock that only moves when told to (tests).
  virtual bool IsManual() const = 0;
};

}  // namespace sorbex::platform

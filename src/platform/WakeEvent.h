#pragma once
// An auto-reset event for a worker that idles in short waits: a signal ends the current wait at
// once, or the next one when nobody waits. Waits run on the process clock, so they stay bounded,
// end at a stop request, and follow a manual clock in tests. Thread-safe.
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "platform/Clock.h"

namespace sorbex::platform {

class WakeEvent {
 public:
  void Signal();
  // Waits up to ms on clock. True when a signal ended (or preceded) the wait; false when the time
  // passed or stop was requested.
  bool WaitFor(Clock& clock, std::int64_t ms, std::stop_token stop = {});

 private:
  std::mutex lock_;
  bool signalled_ = false;
  std::stop_source waiting_;
};

}  // namespace sorbex::platform

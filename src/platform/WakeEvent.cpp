/*
 * Signal and WaitFor share a flag and a stop source under one mutex; each consumed signal swaps in
 * a fresh source, so a stale stop never ends later waits.
 */
#include "platform/WakeEvent.h"

#include "platform/Waits.h"

namespace sorbex::platform {

void WakeEvent::Signal() {
  std::lock_guard guard(lock_);
  signalled_ = true;
  waiting_.request_stop();
}

bool WakeEvent::WaitFor(Clock& clock, std::int64_t ms, std::stop_token stop) {
  std::stop_token wake;
  {
    std::lock_guard guard(lock_);
    if (signalled_) {
      signalled_ = false;
      waiting_ = {};
      return true;
    }
    wake = waiting_.get_token();
  }
  // The sleep's own result is ignored: only the flag decides the return value.
  SleepUnlessStopped(clock, ms, wake, stop);
  std::lock_guard guard(lock_);
  const bool signalled = signalled_;
  if (signalled) {
    signalled_ = false;
    waiting_ = {};
  }
  return signalled;
}

}  // namespace sorbex::platform

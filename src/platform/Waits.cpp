/*
 * Joins two stop tokens into one so a single clock sleep ends at whichever asks first.
 */
#include "platform/Waits.h"

namespace sorbex::platform {

bool SleepUnlessStopped(Clock& clock, std::int64_t ms, std::stop_token a, std::stop_token b) {
  std::stop_source either;
  auto forward = [&either] { either.request_stop(); };
  std::stop_callback onA(a, forward);
  std::stop_callback onB(b, forward);
  return clock.SleepFor(ms, either.get_token());
}

}  // namespace sorbex::platform

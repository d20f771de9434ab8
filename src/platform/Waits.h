#pragma once
// Bounded, interruptible waits for worker threads.
#include <cstdint>
#include <stop_token>

#include "platform/Clock.h"

namespace sorbex::platform {

// Sleeps ms on clock unless either token asks to stop first. True when the full time passed.
bool SleepUnlessStopped(Clock& clock, std::int64_t ms, std::stop_token a, std::stop_token b = {});

}  // namespace sorbex::platform

#pragma once
// The bus library's time stamp in seconds, as the logs write it. Until the bus library exists the
// process clock stands in for it; this is the one place to switch.
#include "platform/Services.h"

namespace sorbex::host {

inline double BusTimeStamp() { return platform::ProcessClock().Seconds(); }

}  // namespace sorbex::host

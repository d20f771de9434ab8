/*
 * Sets the bus's real-time scale to the process clock's speed when that clock is a RealClock, and
 * back to 1 on destruction.
 */
#include "RealTimeBus.h"

#include "cancomm/BoardControl.h"
#include "platform/RealClock.h"
#include "platform/Services.h"

namespace sorbex::app {

RealTimeBus::RealTimeBus() {
  if (const auto* fast = dynamic_cast<const platform::RealClock*>(&platform::ProcessClock())) {
    cancomm::SetRealTimeScale(fast->Speed());
  }
}

RealTimeBus::~RealTimeBus() { cancomm::SetRealTimeScale(1); }

}  // namespace sorbex::app

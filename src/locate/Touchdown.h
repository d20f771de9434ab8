#pragma once
// Touchdown: the sample lowered slowly until its holder rests on the chamber bottom; the bottom
// read there gives the sample centre through the sample offset.
#include <stop_token>

#include "bus/HardwareLock.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

// With returnBottom, position is the bottom found (the sample offset is not needed); otherwise the
// new sample centre, and the touchdown's row is kept as the pending locate row. 0; 1 when the
// sample offset is not set (nothing moves); kLocateFailed when the descent did not end in a stall
// on the bottom; kLocateCancelled. Only a touchdown that found the bottom sets position and the
// pending touchdown. The motor's current is relaxed and restored, and the vibration stopped, on
// every way out.
int Touchdown(const LocateContext& ctx, double& position, bool returnBottom, const bus::HardwareToken& token,
              std::stop_token stop);

}  // namespace sorbex::locate

#pragma once
// A manual move of the sample, kept inside [MinPosition, MaxPosition].
#include <stop_token>

#include "bus/HardwareLock.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

// 0 when the sample arrived; the bus status of the move; kLocateFailed when it stalled, timed out
// or stopped short (reported); kLocateCancelled.
int MoveSample(const LocateContext& ctx, double position, const bus::HardwareToken& token, std::stop_token stop);

}  // namespace sorbex::locate

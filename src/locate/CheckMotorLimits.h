#pragma once
// The motor-limit check of the connection and the installation wizard: the bottom and the top of
// the travel found by stalling on them, the top optionally made MaxPosition of the scale.
#include <stop_token>

#include "bus/HardwareLock.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

// 0; kTravelLimited (1) when the travel is shorter than MinTravel; kTravelRestricted (2) when it
// is shorter than the coilset's CoilCC; kLocateFailed when a move did not stall on its stop or a
// read failed; kLocateCancelled. A top stall less than MinTravel above the bottom is something in
// the way: the short travel is reported, and neither the scale, MinPosition nor MaxTravel change.
// Only after a stall on the top stop are they learned and the scale redefined. The vibration is
// stopped and the measuring current limit restored on every way out.
int CheckMotorLimits(const LocateContext& ctx, bool redefineTop, const bus::HardwareToken& token,
                     std::stop_token stop);

}  // namespace sorbex::locate

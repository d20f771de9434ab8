#pragma once
// Homing: the armature driven up into its top stop, and the travel from the bottom learned there.
#include <stop_token>

#include "bus/HardwareLock.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

// 0 with centre the sample centre the bottom gives (the present centre without a sample offset)
// and MaxTravel learned; 1 when the travel is 1 mm or less; kLocateFailed when the move up did not
// stall on the top stop (an obstacle short of the minimum travel included); kLocateCancelled.
// MaxTravel changes only on 0. The vibration is stopped and the measuring current limit restored
// on every way out.
int HomeMotor(const LocateContext& ctx, double& centre, const bus::HardwareToken& token, std::stop_token stop);

}  // namespace sorbex::locate

#pragma once
// The motor friction scan: the motor current recorded along one full travel down and back up,
// each reading handed to the context's frictionData.
#include <stop_token>

#include "bus/HardwareLock.h"
#include "locate/LocateContext.h"

namespace sorbex::locate {

// 0; kLocateFailed without a motor; kLocateCancelled. The vibration is stopped and the measuring
// current limit restored on every way out.
int FrictionScan(const LocateContext& ctx, const bus::HardwareToken& token, std::stop_token stop);

}  // namespace sorbex::locate

#pragma once
// The simulated platform of the host's process. The host stand-in registers its platform here, and
// the stand-in of the platform communication library and the platform-controller emulator find it
// here: this library is shared, so there is one registration per process.
#include <memory>

#include "sim/platform/SimulatedPlatform.h"

namespace sorbex::sim {

std::shared_ptr<SimulatedPlatform> ProcessPlatform();
void SetProcessPlatform(std::shared_ptr<SimulatedPlatform> platform);
// Clears the registration only when it still names platform.
void ClearProcessPlatform(const SimulatedPlatform* platform);

}  // namespace sorbex::sim

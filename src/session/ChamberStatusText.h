#pragma once
// The chamber status text of the Install page: temperature, temperature state and chamber state.
#include <string>

namespace sorbex::session {

// temperature in K (nothing shown unless positive); the state codes as the platform reports them.
std::string ChamberStatusText(double temperature, int temperatureState, int chamberState, bool extendedPurge);

}  // namespace sorbex::session

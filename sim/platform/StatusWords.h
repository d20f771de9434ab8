#pragma once
// The host's status codes in words, for displays.
#include <cstdint>
#include <string>

#include "sim/platform/SimulatedPlatform.h"

namespace sorbex::sim {

std::string TemperatureStatusWord(std::int32_t status);
std::string FieldStatusWord(std::int32_t status);
std::string ChamberStateWord(std::int32_t state);
// "T 299.167 K Chasing | H 500 Oe Charging | Chamber 6 Pre-high-vacuum | P 0.5 torr"
std::string DescribeReading(const PlatformReading& reading);
// True while anything still moves (temperature not stable, field ramping, chamber in transition).
bool Moving(const PlatformReading& reading);

}  // namespace sorbex::sim

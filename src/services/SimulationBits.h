#pragma once
// The bits of the option's simulation mask: which parts of the instrument are simulated.
// Self-contained on purpose: the host, the bus, the modules, the emulators and tools all read it.
#include <cstdint>

namespace sorbex::services {

inline constexpr std::int32_t kSimPlatformCommands = 1;  // the platform command channel
inline constexpr std::int32_t kSimCanLink = 2;
inline constexpr std::int32_t kSimAcModule = 4;
inline constexpr std::int32_t kSimMotor = 8;
inline constexpr std::int32_t kSimOvenOrController = 16;  // oven or platform controller module
inline constexpr std::int32_t kSimTemperatureControl = 32;

// Every module on the bus; a simulated link simulates all of them.
inline constexpr std::int32_t kSimBusModules =
    kSimAcModule | kSimMotor | kSimOvenOrController | kSimTemperatureControl;
inline constexpr std::int32_t kSimWholeBus = kSimCanLink | kSimBusModules;
inline constexpr std::int32_t kSimAll = kSimPlatformCommands | kSimWholeBus;

}  // namespace sorbex::services

#pragma once
// What the AC module driver takes from parts of the option built elsewhere: the settings and
// records it reads and fills, and hooks into the platform, the main window and the motor. Every
// hook has a safe default, so a driver without them initialises and measures.
#include <functional>
#include <optional>
#include <string>

#include "dc/VsmMeasurement.h"

namespace sorbex::ac {

// Where the sample holder is, for the simulated results' position factor.
struct MotorPlacement {
  double position = 0;      // motor position, mm
  double minPosition = 0;   // the motor's MinPosition, mm
  double sampleCenter = 0;  // the located sample centre, mm
};

struct SorbexHooks {
  // The platform readings snapshot (channels 0 to 3: time stamp, status, temperature, field;
  // NotSetValue where unreadable). Default: nothing readable.
  std::function<dc::TFields()> readPlatform;
  // A centring scan is running (default: none).
  std::function<bool()> positionScanRunning;
  // The motor's position when it is known (default: unknown).
  std::function<std::optional<MotorPlacement>()> motorPlacement;
  // The main window's reverse-heartbeat timer (default: none).
  std::function<void()> startHeartbeat;
  std::function<void()> stopHeartbeat;
  // Selects monitor output 1 or 2 in the main window (default: nothing).
  std::function<void(int output)> selectMonitorOutput;
};

}  // namespace sorbex::ac

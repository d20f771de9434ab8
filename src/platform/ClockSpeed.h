#pragma once
// How fast the real process clock may run. Below the range a watcher would crawl; above it the
// clock's 64-bit time and the emulators' real-time timers stop keeping up.
#include <string>
#include <string_view>

namespace sorbex::platform {

inline constexpr double kMinClockSpeed = 0.01;
inline constexpr double kMaxClockSpeed = 10000;
inline constexpr const char* kClockSpeedVariable = "SORBEX_CLOCK_SPEED";

struct ClockSpeedSetting {
  double speed = 1;
  std::string error;  // empty when the text was taken
};

// A number in [kMinClockSpeed, kMaxClockSpeed]; the refusal names `what` (a variable or option).
ClockSpeedSetting ParseClockSpeed(std::string_view text, std::string_view what);
// SORBEX_CLOCK_SPEED, 1 when it is not set.
ClockSpeedSetting ClockSpeedFromEnvironment();

}  // namespace sorbex::platform

/*
 * Turns text into a clock speed within the allowed range, falling back to speed 1 with a message
 * naming the source when the text is refused.
 */
#include "platform/ClockSpeed.h"

#include <cstdlib>

#include "platform/TextCodec.h"

namespace sorbex::platform {

ClockSpeedSetting ParseClockSpeed(std::string_view text, std::string_view what) {
  const auto value = ParseDouble(text);
  // Anything outside the range, including a NaN, fails these comparisons and is refused.
  if (value && *value >= kMinClockSpeed && *value <= kMaxClockSpeed) return {*value, {}};
  return {1, std::string(what) + "=" + std::string(text) + " is not a clock speed from " + FormatG(kMinClockSpeed) +
                 " to " + FormatG(kMaxClockSpeed) + " clock seconds per real second"};
}

ClockSpeedSetting ClockSpeedFromEnvironment() {
  const char* text = std::getenv(kClockSpeedVariable);
  // An unset variable gives speed 1 and an empty error.
  if (text == nullptr) return {};
  return ParseClockSpeed(text, kClockSpeedVariable);
}

}  // namespace sorbex::platform

/*
 * Builds CLI11 validators for numeric options: each one parses the text with ParseDouble and
 * returns an empty string to accept or a message to refuse. NumberIn, WholeNumberIn and
 * ClockSpeedIn share one range check, and ClockSpeedIn narrows its range to the platform's clock
 * limits.
 */
#include "Validators.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/ClockSpeed.h"
#include "platform/TextCodec.h"

namespace sorbex::app {
namespace {

using platform::FormatG;

std::string Range(double min, double max) { return "from " + FormatG(min) + " to " + FormatG(max); }

// The checks run in order: parse, then wholeness, then range. With whole set and a range of 1 to
// 10, "2.5" is refused as not whole, and "12" as out of range.
CLI::Validator Numbers(std::string description, double min, double max, bool whole) {
  return CLI::Validator(
      [min, max, whole](std::string& text) -> std::string {
        const auto value = platform::ParseDouble(text);
        if (!value) return "\"" + text + "\" is not a number";
        if (whole && std::trunc(*value) != *value) return text + " is not a whole number";
        // Both ends are included, so min and max themselves pass.
        if (*value < min || *value > max) return text + " is not " + Range(min, max);
        return {};
      },
      std::move(description));
}

}  // namespace

CLI::Validator NumberIn(double min, double max) { return Numbers("NUMBER " + Range(min, max), min, max, false); }

CLI::Validator FiniteNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return platform::ParseDouble(text) ? std::string() : "\"" + text + "\" is not a number";
      },
      "NUMBER");
}

CLI::Validator PositiveNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const auto value = platform::ParseDouble(text);
        if (!value) return "\"" + text + "\" is not a number";
        if (*value <= 0) return text + " is not above 0";
        return {};
      },
      "POSITIVE");
}

CLI::Validator WholeNumberIn(double min, double max) { return Numbers("INTEGER " + Range(min, max), min, max, true); }

CLI::Validator ClockSpeedIn(double max) {
  // The upper bound is the smaller of max and kMaxClockSpeed. A caller cannot widen the range
  // beyond what the clock takes.
  return NumberIn(platform::kMinClockSpeed, std::min(max, platform::kMaxClockSpeed));
}

}  // namespace sorbex::app

#pragma once
// Checks of the command line's numbers: each refusal says what was wrong with the value given.
#include <CLI/CLI.hpp>

namespace sorbex::app {

// A finite number from min to max ("abc", "nan" and "inf" are refused as not numbers).
CLI::Validator NumberIn(double min, double max);
// Any finite number.
CLI::Validator FiniteNumber();
// A finite number above 0.
CLI::Validator PositiveNumber();
// A whole number from min to max.
CLI::Validator WholeNumberIn(double min, double max);
// A clock speed in the range the real clock takes.
CLI::Validator ClockSpeedIn(double max);

}  // namespace sorbex::app

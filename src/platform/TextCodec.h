#pragma once
// The one locale-independent codec for numbers, dates and plain text helpers.
//
// Reals are written as the system writes them everywhere ("%g"): up to 15 significant digits,
// fixed notation for 1e-5 <= |x| < 1e15, otherwise scientific with the shortest exponent
// ("1E-6", "2.5E20"); "." is always the decimal separator. Parsing refuses NaN, infinities, hex
// floats, trailing text and out-of-range integers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

namespace sorbex::platform {

std::string FormatG(double value, int significantDigits = 15);
// Fixed notation with a given number of decimals ("%.3f").
std::string FormatFixed(double value, int decimals);
std::string FormatHex(std::uint64_t value, int minDigits = 1, bool upper = false);

// Surrounding blanks and tabs are allowed; a leading '+' is allowed.
std::optional<double> ParseDouble(std::string_view text);
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
std::optional<std::uint32_t> ParseHex32(std::string_view text);

// text without a leading UTF-8 byte-order mark, which editors on other systems write.
std::string_view SkipByteOrderMark(std::string_view text);
std::string Trim(std::string_view text);
// The lines of a text split at LF, each without a trailing CR; a final line end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Date and time texts, chosen once for the whole system:
// "MM/DD/YYYY" (data files), "h:mm am" (data files), "YYYY-MM-DD HH:MM:SS" (the system's default
// date-and-time form, used in logs) and "HH:MM:SS" (time of day).
std::string FormatDateMdy(const DateTime& t);
std::string FormatTime12(const DateTime& t);
std::string FormatDateTime(const DateTime& t);
std::string FormatTimeOfDay(const DateTime& t);

}  // namespace sorbex::platform

/*
 * Formats numbers, dates and times as operator text, and parses numbers strictly. Formatting uses
 * std::to_chars and snprintf, not streams. The parsers trim spaces and tabs, allow one leading
 * '+', and accept a value only when it uses the whole trimmed text.
 */
#include "platform/TextCodec.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace sorbex::platform {

std::string FormatG(double value, int significantDigits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // Clamped to 1 through 17, and 17 significant digits are enough to tell any two doubles apart.
  const int precision = significantDigits < 1 ? 1 : (significantDigits > 17 ? 17 : significantDigits);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  int exponent = 0;
  // Skips the exponent's '+', which from_chars does not take; "1.5e-03" gives -3.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

  std::string out;
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // Plain notation for exponents -5 up to precision - 1; beyond that, E notation: 1234567 at 6
  // digits rounds to 1.23457e+06 and gives "1.23457E6".
  if (exponent >= -5 && exponent < precision) {
    if (exponent >= 0) {
      const auto intLen = static_cast<std::size_t>(exponent) + 1;
      // Digits end before the point: 1.2e3 gives "12", padded to "1200".
      if (digits.size() <= intLen) {
        out += digits + std::string(intLen - digits.size(), '0');
      } else {
        out += digits.substr(0, intLen) + "." + digits.substr(intLen);
      }
    } else {
      // For 1.5e-3 this is "0." plus two zeros plus "15", making "0.0015".
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  // The exponent gets no padding and no '+': 1e-7 gives "1E-7".
  out += "E" + std::to_string(exponent);
  return out;
}

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return FormatG(value);
  char buf[400];
  // A negative count means no decimals; a result too long for the buffer falls back to FormatG.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  if (ec != std::errc{}) return FormatG(value);
  std::string out(buf, end);
  // "-0.000" reads as a sign error to an operator.
  if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string FormatHex(std::uint64_t value, int minDigits, bool upper) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string digits(buf, end);
  if (upper) digits = ToUpperAscii(digits);
  // Only pads; a longer value is never cut, so 0x1234 at 2 digits stays "1234".
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  return digits;
}

namespace {

std::string_view TrimView(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Removes a '+' sign, which from_chars does not take; "+-1" stays invalid.
bool StripPlus(std::string_view& t) {
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    return !t.empty() && t.front() != '-' && t.front() != '+';
  }
  return !t.empty();
}

template <typename Int>
std::optional<Int> ParseInteger(std::string_view text, int base) {
  std::string_view t = TrimView(text);
  if (!StripPlus(t)) return std::nullopt;
  Int value{};
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value, base);
  // Leftover text rejects the value ("12abc" fails), and so does a value out of the type's range.
  if (ec != std::errc{} || ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ParseDouble(std::string_view text) {
  std::string_view t = TrimView(text);
  if (!StripPlus(t)) return std::nullopt;
  // from_chars would take "nan", "inf" and "infinity"; a number starts with a digit, sign or point.
  const char first = t.front() == '-' && t.size() > 1 ? t[1] : t.front();
  if (!(first == '.' || (first >= '0' && first <= '9'))) return std::nullopt;
  double value = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  if (ec != std::errc{} || ptr != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) { return ParseInteger<std::int32_t>(text, 10); }
std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text, 10); }

std::optional<std::uint32_t> ParseHex32(std::string_view text) {
  std::string_view t = TrimView(text);
  // Hex refuses any sign, so "+FF" fails here, and "0xFF" fails because from_chars leaves the 'x'
  // unread.
  if (t.empty() || t.front() == '-' || t.front() == '+') return std::nullopt;
  return ParseInteger<std::uint32_t>(t, 16);
}

std::string_view SkipByteOrderMark(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // One '\r' per line is dropped, so CRLF and LF text split the same way; a final newline adds
    // no empty line, but "a\n\nb" keeps its empty middle line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters change; other bytes, UTF-8 sequences included, pass through unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ToUpperAscii(a) == ToUpperAscii(b);
}

namespace {

std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

std::string FormatDateMdy(const DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.month, t.day, t.year);
  return buf;
}

std::string FormatTime12(const DateTime& t) {
  // Hours 0 and 12 both read as 12: 0:05 gives "12:05 am" and 12:05 gives "12:05 pm".
  const int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return std::to_string(hour) + ":" + Two(t.minute) + (t.hour < 12 ? " am" : " pm");
}

std::string FormatDateTime(const DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", t.year, t.month, t.day);
  // Date and 24-hour time, joined by one space.
  return buf + FormatTimeOfDay(t);
}

std::string FormatTimeOfDay(const DateTime& t) { return Two(t.hour) + ":" + Two(t.minute) + ":" + Two(t.second); }

}  // namespace sorbex::platform

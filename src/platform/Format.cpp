/*
 * Renders a printf-like format against a list of typed arguments without the C library's printf.
 * FormatList scans the format, reads flags, width and precision, turns the next argument into text
 * with the As* converters and the TextCodec formatters, then widens it with Pad. Each argument is
 * converted the way the conversion asks, not by its stored type, so a string can feed %d and a
 * number can feed %s.
 */
#include "platform/Format.h"

#include <cmath>

#include "platform/TextCodec.h"

namespace sorbex::platform {
namespace {

double AsDouble(const FormatArg& a) {
  if (const auto* i = std::get_if<std::int64_t>(&a)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&a)) return *d;
  // A string that does not parse as a real counts as 0.0, so "abc" under %f gives "0.00".
  return ParseDouble(std::get<std::string>(a)).value_or(0.0);
}

std::int64_t AsInt(const FormatArg& a) {
  if (const auto* i = std::get_if<std::int64_t>(&a)) return *i;
  if (const auto* d = std::get_if<double>(&a)) {
    // Reals are truncated toward zero, so 2.9 gives 2 and -2.9 gives -2; NaN, infinities and
    // magnitudes from 9.2e18 up, which would overflow int64, give 0.
    return std::isfinite(*d) && std::fabs(*d) < 9.2e18 ? static_cast<std::int64_t>(*d) : 0;
  }
  return ParseInt64(std::get<std::string>(a)).value_or(0);
}

std::string AsText(const FormatArg& a) {
  if (const auto* i = std::get_if<std::int64_t>(&a)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&a)) return FormatG(*d);
  return std::get<std::string>(a);
}

// Text already as wide as width comes back unchanged. '-' wins over '0', and zeros go after a
// leading minus, so "-42" at width 6 with '0' becomes "-00042", not "000-42".
std::string Pad(std::string text, int width, bool left, bool zero) {
  if (width <= static_cast<int>(text.size())) return text;
  const auto fill = static_cast<std::size_t>(width) - text.size();
  if (left) return text + std::string(fill, ' ');
  if (zero) {
    const std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    return text.insert(at, fill, '0');
  }
  return std::string(fill, ' ') + text;
}

}  // namespace

std::string FormatList(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // "%%" writes one '%' and takes no argument.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool left = false;
    bool zero = false;
    for (; j < format.size() && (format[j] == '-' || format[j] == '0'); ++j) {
      if (format[j] == '-') left = true;
      else zero = true;
    }
    int width = 0;
    for (; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j) width = width * 10 + (format[j] - '0');
    int precision = -1;
    if (j < format.size() && format[j] == '.') {
      precision = 0;
      for (++j; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j) {
        precision = precision * 10 + (format[j] - '0');
      }
    }
    // A format that ends inside a specification, such as "50%" or "%5", is copied from its '%' to
    // the end.
    if (j >= format.size()) {
      out += format.substr(i);
      break;
    }
    const char conv = format[j];
    i = j;
    // An unknown conversion drops its flags, width and precision and takes no argument, so "%5q"
    // writes "%q" and the next argument goes to the following conversion.
    if (std::string_view("diuxXgGfs").find(conv) == std::string_view::npos) {
      // An unknown conversion is written as it stands, so a wrong format is visible, not lost.
      out += '%';
      out += conv;
      continue;
    }
    // Once the arguments are used up, a conversion writes nothing at all, not even its padding.
    if (next >= args.size()) continue;
    const FormatArg& arg = args[next++];
    std::string text;
    switch (conv) {
      case 'd':
      case 'i':
      case 'u': {
        const std::int64_t v = AsInt(arg);
        // The magnitude is taken as unsigned so INT64_MIN negates without overflow; 'u' goes the
        // same way as 'd', so a negative value keeps its sign.
        std::string digits = std::to_string(v < 0 ? -static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
        // Precision is a minimum digit count: %.3d of -7 gives "-007".
        if (precision > static_cast<int>(digits.size())) {
          digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        }
        text = (v < 0 ? "-" : "") + digits;
        break;
      }
      case 'x':
      case 'X':
        // The cast keeps the two's complement bits, so a negative value prints as a large hex
        // number; precision is the minimum digit count, at least 1.
        text = FormatHex(static_cast<std::uint64_t>(AsInt(arg)), precision < 1 ? 1 : precision, conv == 'X');
        break;
      case 'g':
      // Precision 0 is raised to 1 as in C's %g; no precision means 15 significant digits.
      case 'G': text = FormatG(AsDouble(arg), precision < 0 ? 15 : (precision == 0 ? 1 : precision)); break;
      case 'f': text = FormatFixed(AsDouble(arg), precision < 0 ? 2 : precision); break;
      case 's':
        text = AsText(arg);
        // Precision cuts the text to that many bytes, so %.3s of "abcdef" gives "abc".
        if (precision >= 0 && static_cast<int>(text.size()) > precision) text.resize(static_cast<std::size_t>(precision));
        break;
      default:
        break;
    }
    // The '0' flag is ignored for %s, so text is padded only with spaces.
    out += Pad(std::move(text), width, left, zero && conv != 's');
  }
  return out;
}

}  // namespace sorbex::platform

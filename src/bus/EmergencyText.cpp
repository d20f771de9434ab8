/*
 * Fills the placeholders of description lines supplied by the module with a small printf-like
 * formatter. Parse reads one directive's flags, width, precision and conversion. RenderInteger and
 * RenderReal turn a value into digits, and Pad applies the field width. FillPlaceholders walks the
 * line and takes one value for each accepted directive. FormatEmergencyText picks those values
 * from the 8 record bytes by counting '%' signs, and on any failure it returns the line with only
 * "%l" reduced to "%".
 */
#include "bus/EmergencyText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace sorbex::bus {
namespace {

struct Directive {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  // -1 means no precision was written; an empty digit run after '.' gives 0, so "%.f" has
  // precision 0.
  int precision = -1;
  char conversion = 0;
  std::size_t end = 0;  // index just past the conversion
};

// Parses the directive starting at the '%' at i; nullopt when it is not one we fill.
std::optional<Directive> Parse(std::string_view text, std::size_t i) {
  // Flags may come in any order and may repeat. There is no "%%" escape: a rejected '%' is copied
  // and scanning resumes at the very next character.
  Directive d;
  std::size_t j = i + 1;
  for (; j < text.size(); ++j) {
    const char c = text[j];
    if (c == '-') {
      d.left = true;
    } else if (c == '+') {
      d.plus = true;
    } else if (c == ' ') {
      d.space = true;
    } else if (c == '#') {
      d.alt = true;
    } else if (c == '0') {
      d.zero = true;
    } else {
      break;
    }
  }
  auto number = [&](int& out) {
    out = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      out = out * 10 + (text[j] - '0');
      // A width or precision above the limit rejects the whole directive, so "%100d" stays as
      // literal text: 10 passes and 100 exceeds 64.
      if (out > kMaxPlaceholderWidth) return false;
      ++j;
    }
    return true;
  };
  if (!number(d.width)) return std::nullopt;
  if (j < text.size() && text[j] == '.') {
    ++j;
    if (!number(d.precision)) return std::nullopt;
  }
  // A '%' at the end of the text, or one followed only by flags and digits, is not a directive.
  if (j >= text.size()) return std::nullopt;
  d.conversion = text[j];
  if (std::string_view("diuxXefg").find(d.conversion) == std::string_view::npos) return std::nullopt;
  // The alternate form of %g keeps trailing zeros; we do not offer it.
  if (d.alt && d.conversion == 'g') return std::nullopt;
  d.end = j + 1;
  return d;
}

// The width counts sign and body together. Left justification wins over zero fill, and zeros go
// between sign and body: width 6, sign "-", body "42" with '0' gives "-00042".
std::string Pad(const Directive& d, std::string sign, std::string body, bool zeroAllowed) {
  const std::size_t used = sign.size() + body.size();
  const auto width = static_cast<std::size_t>(d.width);
  if (used >= width) return sign + body;
  const std::size_t fill = width - used;
  if (d.left) return sign + body + std::string(fill, ' ');
  if (d.zero && zeroAllowed) return sign + std::string(fill, '0') + body;
  return std::string(fill, ' ') + sign + body;
}

std::string RenderInteger(const Directive& d, std::int64_t value) {
  std::string sign;
  std::string prefix;
  std::uint64_t magnitude = 0;
  int base = 10;
  if (d.conversion == 'd' || d.conversion == 'i') {
    // Negating value + 1 and then adding 1 keeps the most negative int64 from overflowing.
    magnitude = value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
    if (value < 0) {
      sign = "-";
    } else if (d.plus) {
      sign = "+";
    } else if (d.space) {
      sign = " ";
    }
  } else {
    // %u, %x and %X use only the low 32 bits, so -1 prints as 4294967295 or ffffffff; '+' and ' '
    // are ignored for them.
    magnitude = static_cast<std::uint32_t>(value);
    if (d.conversion != 'u') base = 16;
    if (d.alt && base == 16 && magnitude != 0) prefix = d.conversion == 'X' ? "0X" : "0x";
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
  std::string digits(buffer, end);
  if (d.conversion == 'X') std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) {
      return static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    });
  // Precision 0 with value 0 prints no digits, so only the padding remains.
  if (d.precision == 0 && magnitude == 0) digits.clear();
  // Precision is a minimum digit count: "%.4x" of 31 gives "001f". When a precision is given, the
  // '0' flag is dropped on the next line.
  if (d.precision > static_cast<int>(digits.size())) {
    digits.insert(0, static_cast<std::size_t>(d.precision) - digits.size(), '0');
  }
  return Pad(d, sign + prefix, digits, d.precision < 0);
}

std::string RenderReal(const Directive& d, double value) {
  // signbit, unlike value < 0, also gives -0.0 its "-".
  const bool negative = std::signbit(value);
  const double magnitude = negative ? -value : value;
  std::string sign = negative ? "-" : d.plus ? "+" : d.space ? " " : "";
  const bool finite = std::isfinite(magnitude);
  std::string body;
  if (!finite) {
    body = std::isnan(magnitude) ? "nan" : "inf";
  } else {
    const int precision = d.precision < 0 ? 6 : d.precision;
    std::chars_format format = std::chars_format::fixed;
    if (d.conversion == 'e') format = std::chars_format::scientific;
    if (d.conversion == 'g') format = std::chars_format::general;
    // %g with precision 0 means one significant digit.
    const int p = d.conversion == 'g' && precision == 0 ? 1 : precision;
    // The extra 400 bytes cover the roughly 309 integer digits of the largest double in fixed
    // form.
    std::vector<char> buffer(static_cast<std::size_t>(p) + 400);
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, format, p);
    body.assign(buffer.data(), end);
    // '#' forces a decimal point before any exponent: "%#.0e" of 5 gives "5.e+00".
    if (d.alt && body.find('.') == std::string::npos) {
      const std::size_t e = body.find('e');
      body.insert(e == std::string::npos ? body.size() : e, ".");
    }
  }
  return Pad(d, sign, body, finite);
}

}  // namespace

// Values beyond the last directive are ignored. Text that is not a directive is copied unchanged,
// one character at a time.
std::optional<std::string> FillPlaceholders(std::string_view text, std::span<const PlaceholderValue> values) {
  std::string out;
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    const std::optional<Directive> d = Parse(text, i);
    if (!d) {
      out += text[i++];
      continue;
    }
    if (next >= values.size()) return std::nullopt;
    const PlaceholderValue& value = values[next++];
    const bool real = d->conversion == 'e' || d->conversion == 'f' || d->conversion == 'g';
    // An int64 for a real conversion, or a double for an integer one, fails the whole line.
    if (real != std::holds_alternative<double>(value)) return std::nullopt;
    out += real ? RenderReal(*d, std::get<double>(value)) : RenderInteger(*d, std::get<std::int64_t>(value));
    i = d->end;
  }
  return out;
}

std::string FormatEmergencyText(std::string_view line, const std::array<std::uint8_t, 8>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    text += line[i];
    // Only an 'l' directly after '%' is dropped: "%ld" becomes "%d", but in "%5ld" the 'l' stays
    // and Parse then rejects that directive.
    if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == 'l') ++i;
  }
  // Every '%' counts, including a literal one that Parse will not accept.
  const auto n = std::count(text.begin(), text.end(), '%');
  bool realForm = false;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && (text[i + 1] == 'e' || text[i + 1] == 'f' || text[i + 1] == 'g')) realForm = true;
  }
  auto u16 = [&](std::size_t at) { return static_cast<std::int64_t>(bytes[at] | bytes[at + 1] << 8); };
  std::vector<PlaceholderValue> values;
  if (n == 1) {
    // Bytes 4 to 7 read little-endian. The next branch reads them as a float's bits, and the other
    // one as a signed value: FF FF FF FF gives -1.
    const std::uint32_t word = static_cast<std::uint32_t>(bytes[4]) | static_cast<std::uint32_t>(bytes[5]) << 8 |
                               static_cast<std::uint32_t>(bytes[6]) << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
    if (realForm) {
      float f = 0;
      std::memcpy(&f, &word, sizeof f);
      values.emplace_back(static_cast<double>(f));
    } else {
      values.emplace_back(static_cast<std::int64_t>(static_cast<std::int32_t>(word)));
    }
  } else if (n == 2) {
    // Unsigned little-endian words: byte 4 = 0x34 and byte 5 = 0x12 give 4660.
    values = {u16(4), u16(6)};
  } else if (n == 3 || n == 4) {
    // These start at byte 0, so the first two values are the error code bytes and the third is the
    // description number.
    for (long i = 0; i < n; ++i) values.emplace_back(static_cast<std::int64_t>(bytes[static_cast<std::size_t>(i)]));
  } else {
    // Zero '%' signs, or more than four, leave the line unfilled.
    return text;
  }
  std::optional<std::string> filled = FillPlaceholders(text, values);
  return filled ? *filled : text;
}

}  // namespace sorbex::bus

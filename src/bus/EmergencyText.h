#pragma once
// Emergency description lines come from the module: their placeholders are filled by a formatter
// of our own that knows only %d %i %u %x %X %e %f %g (with flags, width and precision), never by
// printf.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace sorbex::bus {

using PlaceholderValue = std::variant<std::int64_t, double>;

// Widths and precisions above this leave the directive as text.
inline constexpr int kMaxPlaceholderWidth = 64;

// Fills each supported directive with the next value; a directive of another kind (or one with a
// width or precision out of range) stays as it is and takes no value. Fails (nullopt) when a
// directive has no value left or its value has the other kind (integer for %e %f %g, real for the
// rest).
std::optional<std::string> FillPlaceholders(std::string_view text, std::span<const PlaceholderValue> values);

// A description line filled from the 8 bytes of an emergency record (error code, description number,
// data): "%l" loses its "l"; one placeholder takes bytes 4 to 7 (a float when a "%" is followed by
// e, f or g, else a signed integer), two take the 16-bit words of bytes 4-5 and 6-7, three bytes 0
// to 2, four bytes 0 to 3. Any other count, or a failure, leaves the line as it is.
std::string FormatEmergencyText(std::string_view line, const std::array<std::uint8_t, 8>& bytes);

}  // namespace sorbex::bus

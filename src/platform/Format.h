#pragma once
// printf-style formatting of the system's texts ("%g", "%d", "%s", "%.3f", "%.2d", "%x"),
// locale-independent and type-safe: the arguments carry their types.
//
// %g writes reals as FormatG does (15 significant digits unless a precision is given); %f
// defaults to 2 decimals; %d takes a precision as a minimum digit count; flags '-' and '0' and a
// width are honoured. A missing argument renders nothing; a surplus one is ignored.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace sorbex::platform {

using FormatArg = std::variant<std::int64_t, double, std::string>;

std::string FormatList(std::string_view format, const std::vector<FormatArg>& args);

template <typename T>
FormatArg ToFormatArg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return FormatArg(static_cast<std::int64_t>(v ? 1 : 0));
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return FormatArg(static_cast<std::int64_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    return FormatArg(static_cast<double>(v));
  } else {
    return FormatArg(std::string(v));
  }
}

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatList(format, std::vector<FormatArg>{ToFormatArg(args)...});
}

}  // namespace sorbex::platform

#pragma once
// A window message: posted from any thread, handled on the user-interface thread. The payload owns
// its value (a status text travels as std::string).
#include <any>
#include <cstdint>

namespace sorbex::platform {

using WindowHandle = std::uint32_t;  // 0 names no window

inline constexpr std::uint32_t kTimerMessage = 0x0113;
inline constexpr std::uint32_t kUserMessage = 0x0400;

struct Message {
  std::uint32_t id = 0;
  std::int64_t wParam = 0;
  std::int64_t lParam = 0;
  std::any payload;
};

}  // namespace sorbex::platform

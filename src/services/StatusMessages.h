#pragma once
// The window messages that carry status lines and trace lines from any thread to the
// user-interface thread. The text travels as std::string in the payload, owned by the message.
#include <cstdint>
#include <string>

#include "platform/Dispatcher.h"

namespace sorbex::services {

inline constexpr std::uint32_t WM_SHOWSTATUS = platform::kUserMessage + 0x01;  // wParam: level
inline constexpr std::uint32_t WM_TRACELINE = platform::kUserMessage + 0x04;   // wParam 1: write at once

// False when the window is gone (the text is dropped).
bool PostStatus(platform::Dispatcher& dispatcher, platform::WindowHandle window, int level, std::string text);
bool PostTraceLine(platform::Dispatcher& dispatcher, platform::WindowHandle window, std::string text, bool writeNow);

// The text of a status or trace message; empty when the payload holds none.
std::string MessageText(const platform::Message& message);

}  // namespace sorbex::services

#pragma once
// Messages the option's threads post to its windows (numbers relative to the first user message).
#include <cstdint>

#include "services/StatusMessages.h"
#include "platform/Message.h"

namespace sorbex::host {

// WM_SHOWSTATUS and WM_TRACELINE travel with their payloads (StatusMessages.h).
inline constexpr std::uint32_t WM_DCRESULTS = platform::kUserMessage + 0x02;
inline constexpr std::uint32_t WM_ACRESULTS = platform::kUserMessage + 0x03;
inline constexpr std::uint32_t WM_CENTERPOSITION = platform::kUserMessage + 0x05;
inline constexpr std::uint32_t WM_REDIRECT = platform::kUserMessage + 0x06;
inline constexpr std::uint32_t WM_LOCATEPARAMS = platform::kUserMessage + 0x07;
inline constexpr std::uint32_t WM_MEASUREDONE = platform::kUserMessage + 0x08;
inline constexpr std::uint32_t WM_DATAFILECHANGED = platform::kUserMessage + 0x09;
inline constexpr std::uint32_t WM_ACSETUP = platform::kUserMessage + 0x0A;

// A redirected temperature command.
struct TWMessage {
  std::uint32_t MsgID = 0;
  std::int64_t wParam = 0;
  std::int64_t lParam = 0;
};

}  // namespace sorbex::host

/*
 * Named 32-bit SDO abort codes. SdoClient writes one into bytes 4 to 7 of each abort frame it
 * sends and keeps it as the result's abort code. It compares none of these against codes a server
 * sends, and passes those through as they arrive.
 */
#pragma once
// CANopen SDO abort codes used by our client and the emulated servers.
#include <cstdint>

namespace sorbex::cancomm::abort {

inline constexpr std::uint32_t kToggleBit = 0x05030000;
inline constexpr std::uint32_t kTimedOut = 0x05040000;
inline constexpr std::uint32_t kCommandSpecifier = 0x05040001;
inline constexpr std::uint32_t kOutOfMemory = 0x05040005;
inline constexpr std::uint32_t kUnsupportedAccess = 0x06010000;
inline constexpr std::uint32_t kWriteOnly = 0x06010001;
inline constexpr std::uint32_t kReadOnly = 0x06010002;
inline constexpr std::uint32_t kNoObject = 0x06020000;
inline constexpr std::uint32_t kHardware = 0x06060000;
// Also recorded without sending any frame, when an upload ends with a size that differs from the
// announced one.
inline constexpr std::uint32_t kLengthMismatch = 0x06070010;
inline constexpr std::uint32_t kLengthTooHigh = 0x06070012;
inline constexpr std::uint32_t kLengthTooLow = 0x06070013;
inline constexpr std::uint32_t kNoSubindex = 0x06090011;
inline constexpr std::uint32_t kValueRange = 0x06090030;
inline constexpr std::uint32_t kGeneral = 0x08000000;
inline constexpr std::uint32_t kCannotTransfer = 0x08000020;
inline constexpr std::uint32_t kLocalControl = 0x08000021;
inline constexpr std::uint32_t kDeviceState = 0x08000022;
inline constexpr std::uint32_t kNoData = 0x08000024;

}  // namespace sorbex::cancomm::abort

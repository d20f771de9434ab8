#pragma once
// The three entry points of the Kelvra family's platform communication library (libkelvracomm.so),
// as the option looks them up with dlsym.
#include <cstdint>

extern "C" {
// board (0), command, its length, reply buffer, its size (4096), reply length (out), error code
// (out), error-text buffer, its size less one (255), 0, time-out in ms (10000). Nonzero: failed.
using GpibSendFn = std::int32_t (*)(std::int32_t board, const char* command, std::int32_t commandLength, char* reply,
                                    std::int32_t replySize, std::int32_t* replyLength, std::int32_t* errorCode,
                                    char* errorText, std::int32_t errorTextSize, std::int32_t flags,
                                    std::int32_t timeoutMs);
// window, message number, 0. A handle, 0 on failure; the window gets the message at each
// redirected temperature command.
using RegisterForRedirectsFn = std::int32_t (*)(std::uint32_t window, std::uint32_t message, std::int32_t zero);
using UnregisterFromRedirectsFn = std::int32_t (*)(std::int32_t handle);
}

namespace sorbex::services {

inline constexpr const char* kKelvraCommLibrary = "libkelvracomm.so";
inline constexpr std::int32_t kGpibReplySize = 4096;
inline constexpr std::int32_t kGpibErrorTextSize = 256;
inline constexpr std::int32_t kGpibTimeoutMs = 10000;

}  // namespace sorbex::services

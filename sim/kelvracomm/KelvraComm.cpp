// libkelvracomm.so: the platform communication library of a Kelvra host, answering from the
// simulated platform that the host stand-in registered in this process.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "services/KelvraCommApi.h"
#include "platform/Services.h"
#include "sim/platform/ProcessPlatform.h"

namespace {

using sorbex::sim::ProcessPlatform;

// Copies at most size - 1 bytes and always terminates the result. length receives the count
// copied, without the terminator. "OK" into size 2 gives "O" and 1. A null buffer or a size of 0
// or less writes nothing and reports 0.
void CopyText(const std::string& text, char* buffer, std::int32_t size, std::int32_t* length) {
  if (buffer == nullptr || size <= 0) {
    if (length != nullptr) *length = 0;
    return;
  }
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1)));
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  if (length != nullptr) *length = n;
}

// Redirect handles by number, with the platform each was registered with.
std::mutex redirectsMutex;
// A function-local static, built on first use.
std::map<std::int32_t, std::int32_t>& Redirects() {
  static std::map<std::int32_t, std::int32_t> redirects;
  return redirects;
}

}  // namespace

extern "C" {

// The unnamed integer arguments are ignored. Returns 0 on success, or 1 with errorCode set to a
// nonzero value.
__attribute__((visibility("default"))) std::int32_t GpibSend(std::int32_t, const char* command,
                                                              std::int32_t commandLength, char* reply,
                                                              std::int32_t replySize, std::int32_t* replyLength,
                                                              std::int32_t* errorCode, char* errorText,
                                                              std::int32_t errorTextSize, std::int32_t, std::int32_t) {
  // Cleared first, so every failure path leaves a zero reply length and only success leaves a code
  // of 0.
  if (replyLength != nullptr) *replyLength = 0;
  if (errorCode != nullptr) *errorCode = 0;
  auto platform = ProcessPlatform();
  std::int32_t dummy = 0;
  if (!platform || command == nullptr || commandLength < 0) {
    if (errorCode != nullptr) *errorCode = 1;
    CopyText("No platform controller", errorText, errorTextSize + 1, &dummy);
    return 1;
  }
  // The command is taken by its length, not by a terminator, so it may contain embedded null
  // bytes.
  const auto answer = platform->Command(std::string(command, static_cast<std::size_t>(commandLength)));
  if (answer.failed) {
    if (errorCode != nullptr) *errorCode = answer.errorCode != 0 ? answer.errorCode : 1;
    CopyText(answer.errorText, errorText, errorTextSize + 1, &dummy);
    return 1;
  }
  // A reply longer than replySize - 1 is truncated.
  CopyText(answer.text, reply, replySize, replyLength);
  return 0;
}

// Returns 0 when no platform is registered or the window is 0; otherwise it returns the platform's
// listener handle.
__attribute__((visibility("default"))) std::int32_t RegisterForRedirects(std::uint32_t window, std::uint32_t message,
                                                                          std::int32_t) {
  auto platform = ProcessPlatform();
  if (!platform || window == 0) return 0;
  // Bit 0 of wParam: a temperature command is to be handled.
  const std::int32_t handle = platform->AddRedirectListener([window, message] {
    // Each redirect posts the message with wParam 1 to the window.
    sorbex::platform::UiDispatcher().Post(window, sorbex::platform::Message{message, 1, 0, {}});
  });
  std::lock_guard lock(redirectsMutex);
  // Recorded so that UnregisterFromRedirects can refuse handles it never gave out.
  Redirects()[handle] = handle;
  return handle;
}

__attribute__((visibility("default"))) std::int32_t UnregisterFromRedirects(std::int32_t handle) {
  {
    std::lock_guard lock(redirectsMutex);
    // An unknown or already removed handle returns 1 without touching the platform.
    if (Redirects().erase(handle) == 0) return 1;
  }
  // When the platform is already gone, the handle is forgotten and 0 is still returned.
  if (auto platform = ProcessPlatform()) platform->RemoveRedirectListener(handle);
  return 0;
}

}  // extern "C"

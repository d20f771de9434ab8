#pragma once
// The Kelvra family's platform communication library, loaded with dlopen. All three entry points
// must be present, else the library is unloaded again and counts as not loaded. Thread-safe.
#include <mutex>
#include <string>

#include "services/KelvraCommApi.h"
#include "services/OptionNames.h"
#include "platform/SettingsStore.h"

namespace sorbex::services {

// The per-machine configuration value (text) that names another library path.
inline constexpr const char* kKelvraCommLibraryValue = "KelvraCommLibrary";

class PlatformLibrary {
 public:
  PlatformLibrary() = default;
  ~PlatformLibrary();
  PlatformLibrary(const PlatformLibrary&) = delete;
  PlatformLibrary& operator=(const PlatformLibrary&) = delete;

  // True when loaded with all three entry points.
  bool Load(const std::string& path);
  // False when nothing was loaded.
  bool Unload();
  bool Loaded() const;

  // Not loaded: result 1 and nothing sent.
  std::int32_t GpibSend(const char* command, std::int32_t length, char* reply, std::int32_t* replyLength,
                        std::int32_t* errorCode, char* errorText) const;
  std::int32_t RegisterForRedirects(std::uint32_t window, std::uint32_t message) const;
  std::int32_t UnregisterFromRedirects(std::int32_t handle) const;

  // libkelvracomm.so in the option library's own folder.
  static std::string DefaultPath();
  // The configuration value when it is a non-empty text, else DefaultPath().
  static std::string PathFromSettings(const platform::SettingsStore& store, const OptionNames& names);

 private:
  mutable std::mutex mutex_;
  void* handle_ = nullptr;
  GpibSendFn send_ = nullptr;
  RegisterForRedirectsFn register_ = nullptr;
  UnregisterFromRedirectsFn unregister_ = nullptr;
};

}  // namespace sorbex::services

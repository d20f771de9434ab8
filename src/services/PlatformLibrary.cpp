/*
 * Loads the Kelvra communication library with dlopen, publishes its three entry points under one
 * mutex, and forwards calls to them. Each forwarding call holds that mutex, so Unload cannot clear
 * a pointer in the middle of a call. The path comes from the configuration value or from this
 * module's own folder.
 */
#include "services/PlatformLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

#include "services/RegistryValues.h"

namespace sorbex::services {

PlatformLibrary::~PlatformLibrary() { Unload(); }

bool PlatformLibrary::Load(const std::string& path) {
  // Any library already loaded is released first, so a failed Load leaves nothing loaded.
  Unload();
  // RTLD_NOW resolves every symbol at load time, so a library with unresolved references fails
  // here instead of on a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  auto send = reinterpret_cast<GpibSendFn>(dlsym(handle, "GpibSend"));
  auto reg = reinterpret_cast<RegisterForRedirectsFn>(dlsym(handle, "RegisterForRedirects"));
  auto unreg = reinterpret_cast<UnregisterFromRedirectsFn>(dlsym(handle, "UnregisterFromRedirects"));
  if (send == nullptr || reg == nullptr || unreg == nullptr) {
    dlclose(handle);
    return false;
  }
  // The entry points are published only once all three were found.
  std::lock_guard lock(mutex_);
  handle_ = handle;
  send_ = send;
  register_ = reg;
  unregister_ = unreg;
  return true;
}

bool PlatformLibrary::Unload() {
  void* handle = nullptr;
  {
    std::lock_guard lock(mutex_);
    handle = std::exchange(handle_, nullptr);
    send_ = nullptr;
    register_ = nullptr;
    unregister_ = nullptr;
  }
  // dlclose runs outside the mutex, after the pointers are already cleared.
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

bool PlatformLibrary::Loaded() const {
  std::lock_guard lock(mutex_);
  return handle_ != nullptr;
}

std::int32_t PlatformLibrary::GpibSend(const char* command, std::int32_t length, char* reply,
                                       std::int32_t* replyLength, std::int32_t* errorCode, char* errorText) const {
  // The channel lock of the caller keeps an unload from racing a send.
  std::lock_guard lock(mutex_);
  if (send_ == nullptr) return 1;
  return send_(0, command, length, reply, kGpibReplySize, replyLength, errorCode, errorText, kGpibErrorTextSize - 1, 0,
               kGpibTimeoutMs);
}

std::int32_t PlatformLibrary::RegisterForRedirects(std::uint32_t window, std::uint32_t message) const {
  std::lock_guard lock(mutex_);
  return register_ != nullptr ? register_(window, message, 0) : 0;
}

std::int32_t PlatformLibrary::UnregisterFromRedirects(std::int32_t handle) const {
  std::lock_guard lock(mutex_);
  return unregister_ != nullptr ? unregister_(handle) : 1;
}

std::string PlatformLibrary::DefaultPath() {
  Dl_info info{};
  // dladdr on a function of this class yields the file this code was loaded from. When that fails,
  // the bare library name is returned.
  if (dladdr(reinterpret_cast<void*>(&PlatformLibrary::DefaultPath), &info) == 0 || info.dli_fname == nullptr) {
    return kKelvraCommLibrary;
  }
  return (std::filesystem::path(info.dli_fname).parent_path() / kKelvraCommLibrary).string();
}

std::string PlatformLibrary::PathFromSettings(const platform::SettingsStore& store, const OptionNames& names) {
  const auto value = store.Read(platform::Hive::Machine, ConfigurationKey(names), kKelvraCommLibraryValue);
  // An Integer32 value or empty text falls back to DefaultPath. Expandable text has its
  // environment references expanded.
  if (value && value->type != platform::StoredValue::Type::Integer32 && !value->text.empty()) {
    return value->type == platform::StoredValue::Type::ExpandableText ? platform::ExpandEnvironment(value->text)
                                                                      : value->text;
  }
  return DefaultPath();
}

}  // namespace sorbex::services

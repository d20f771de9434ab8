#pragma once
// The option library loaded the way the host program loads it: dlopen, then its two entry points.
#include <memory>
#include <string>

#include "host/HostRegistration.h"
#include "host/IOption.h"

namespace sorbex::sim {

class OptionLibrary {
 public:
  // Throws std::runtime_error with the loader's message when the library or an entry point is missing.
  explicit OptionLibrary(const std::string& path);
  ~OptionLibrary();
  OptionLibrary(const OptionLibrary&) = delete;
  OptionLibrary& operator=(const OptionLibrary&) = delete;

  void RegisterHost(const host::HostRegistration& registration) const;
  std::unique_ptr<host::IOption> CreateOption() const;

  // libsorbexii.so beside the running program's lib/ folder (the build tree's layout).
  static std::string DefaultPath();

 private:
  void* handle_ = nullptr;
  host::IOption* (*create_)() = nullptr;
  void (*register_)(const host::HostRegistration*) = nullptr;
};

}  // namespace sorbex::sim

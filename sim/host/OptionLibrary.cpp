/*
 * Loads the option library with dlopen, looks up its creation and host-registration entry points,
 * and keeps the handle open for the object's lifetime; options it creates run code from that
 * library, so they must be destroyed before it.
 */
#include "sim/host/OptionLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace sorbex::sim {

OptionLibrary::OptionLibrary(const std::string& path) {
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
  // mid-run; RTLD_LOCAL keeps its symbols out of the global scope.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* error = dlerror();
    throw std::runtime_error("Cannot load the option library " + path + ": " + (error ? error : "unknown error"));
  }
  create_ = reinterpret_cast<host::IOption* (*)()>(dlsym(handle_, "sorbex_create_option"));
  register_ = reinterpret_cast<void (*)(const host::HostRegistration*)>(dlsym(handle_, "sorbex_register_host"));
  if (create_ == nullptr || register_ == nullptr) {
    // Closed by hand because a throwing constructor runs no destructor.
    dlclose(handle_);
    throw std::runtime_error("The option library " + path + " lacks its entry points");
  }
}

OptionLibrary::~OptionLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void OptionLibrary::RegisterHost(const host::HostRegistration& registration) const { register_(&registration); }

std::unique_ptr<host::IOption> OptionLibrary::CreateOption() const { return std::unique_ptr<host::IOption>(create_()); }

std::string OptionLibrary::DefaultPath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // E.g. /x/build/bin/sim gives /x/build/lib/libsorbexii.so; if the link cannot be read the path
  // is empty and the result is the relative lib/libsorbexii.so.
  return (exe.parent_path().parent_path() / "lib" / "libsorbexii.so").string();
}

}  // namespace sorbex::sim

/*
 * Keeps one process-wide host registration behind a mutex, builds automation objects from its
 * ProgID factories, and exports the C entry points that create the option and replace the
 * registration.
 */
#include "host/HostRegistration.h"

#include <mutex>

#include "host/TOption.h"

namespace sorbex::host {
namespace {

// Guards every read and write of the registration that Current() returns.
std::mutex registrationMutex;
HostRegistration& Current() {
  static HostRegistration registration;
  return registration;
}

}  // namespace

void RegisterHost(HostRegistration registration) {
  if (registration.busTransport) cancomm::RegisterTransportFactory(registration.busTransport);
  std::lock_guard lock(registrationMutex);
  Current() = std::move(registration);
}

std::shared_ptr<services::HostAutomation> CreateHostObject(const std::string& progId) {
  HostFactory factory;
  {
    std::lock_guard lock(registrationMutex);
    auto it = Current().progIds.find(progId);
    if (it == Current().progIds.end()) return nullptr;
    // The factory is copied out and called after the lock is released, so a factory that registers
    // or creates in turn cannot deadlock on the non-recursive mutex.
    factory = it->second;
  }
  try {
    return factory ? factory() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

int RegisteredOvenType() {
  std::lock_guard lock(registrationMutex);
  return Current().ovenType;
}

}  // namespace sorbex::host

extern "C" sorbex::host::IOption* sorbex_create_option() {
  try {
    return new sorbex::host::TOption();
  } catch (...) {
    return nullptr;
  }
}

extern "C" void sorbex_register_host(const sorbex::host::HostRegistration* registration) {
  // A null pointer installs an empty registration, which drops every factory and sets the oven
  // type back to 0.
  sorbex::host::RegisterHost(registration != nullptr ? *registration : sorbex::host::HostRegistration{});
}

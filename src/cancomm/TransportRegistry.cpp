/*
 * Keeps one process-wide transport factory under a mutex. Opening copies the factory out so it
 * runs unlocked, and a factory that throws yields nullptr.
 */
#include <mutex>

#include "cancomm/Transport.h"
#include "cancomm/VirtualBus.h"

namespace sorbex::cancomm {
namespace {

std::mutex registryMutex;
TransportFactory registered;

}  // namespace

void RegisterTransportFactory(TransportFactory factory) {
  std::lock_guard lock(registryMutex);
  registered = std::move(factory);
}

std::unique_ptr<Transport> OpenRegisteredTransport() {
  TransportFactory factory;
  {
    std::lock_guard lock(registryMutex);
    factory = registered;
  }
  // With no factory registered, the endpoint goes on the shared process bus.
  if (!factory) return VirtualBus::ProcessBus()->Open();
  try {
    return factory();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace sorbex::cancomm

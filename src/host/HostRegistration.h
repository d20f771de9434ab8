#pragma once
// What the host hands the option before Install: the factories of its automation objects by
// ProgID, and the transport the bus library opens its boards on. The process's clock, dispatcher,
// prompts and settings store are shared through the platform library.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cancomm/Transport.h"
#include "services/HostAutomation.h"
#include "host/IOption.h"

namespace sorbex::host {

using HostFactory = std::function<std::shared_ptr<services::HostAutomation>()>;

struct HostRegistration {
  std::map<std::string, HostFactory> progIds;  // "ZV.MERIDAN.KELVRA.1" -> factory
  // When set, the bus library opens its boards on it (else on the process's virtual bus).
  cancomm::TransportFactory busTransport;
  // The oven type the instrument session is built with: the product's host leaves it at 0; the
  // virtual instrument's host gives 1 so that the oven is looked for and driven.
  int ovenType = 0;
};

// Replaces the registration; the option reads it at Install. A bus transport is handed to the bus
// library at once.
void RegisterHost(HostRegistration registration);
// The object the ProgID names, or null when none is registered or the factory fails.
std::shared_ptr<services::HostAutomation> CreateHostObject(const std::string& progId);
int RegisteredOvenType();

}  // namespace sorbex::host

// The option library's two entry points, found with dlsym by a host that loads it.
extern "C" {
// Creates an option object; the caller owns it.
sorbex::host::IOption* sorbex_create_option();
void sorbex_register_host(const sorbex::host::HostRegistration* registration);
}

/*
 * Passes every option call to the host automation object, so a missing host and a host that throws
 * both turn into a fixed result chosen per kind of call. The host pointer lives under mutex_, but
 * each call copies it out and runs without the lock, so a Reset or Release during a call keeps the
 * object in use alive until the call ends. Redirect calls go through InvokeRedirect, which after
 * one thrown error answers failure for the rest of the process.
 */
#include "services/HostClient.h"

#include <atomic>
#include <utility>

namespace sorbex::services {
namespace {

// Process-wide: a host that failed a redirect call once is not asked again.
std::atomic<bool> redirectsDisabled{false};

// Without a host, reads and writes answer 1 and pressure and platform-temperature readings answer
// -1, both distinct from the success value 0; the remaining calls answer 0 and so look to the
// caller as if they had succeeded.
constexpr std::int32_t kNotConnected = 1;     // reads and writes without a host
constexpr std::int32_t kNoReading = -1;       // pressure and platform temperature without a host
constexpr std::int32_t kNothingDone = 0;      // every other call without a host

}  // namespace

bool HostClient::Connected() const { return Host() != nullptr; }

void HostClient::Release() { Reset(nullptr); }

// The previous pointer is swapped out under the lock but dropped only when old goes out of scope
// after the lock is released, so the old host object's last release never runs while mutex_ is
// held.
void HostClient::Reset(std::shared_ptr<HostAutomation> host) {
  std::shared_ptr<HostAutomation> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(host_, std::move(host));
  }
}

// A copy of the shared pointer, so the caller keeps the object alive through its call even if
// Reset replaces host_ meanwhile.
std::shared_ptr<HostAutomation> HostClient::Host() const {
  std::lock_guard lock(mutex_);
  return host_;
}

bool HostClient::RedirectsDisabled() { return redirectsDisabled.load(); }
void HostClient::ResetRedirectsForTest() { redirectsDisabled = false; }

// Any exception, not only HostError, gives fallback; values the host wrote into reference
// arguments before throwing are left as they are.
template <typename Call>
std::int32_t HostClient::Invoke(std::int32_t fallback, Call&& call) const {
  const auto host = Host();
  if (!host) return fallback;
  try {
    return call(*host);
  } catch (...) {
    // A host error is answered like a missing host: the caller sees a failed or empty result.
    return fallback;
  }
}

// Once the process-wide flag is set, failure comes back before the host is looked up. A missing
// host answers 0 and leaves the flag alone; an exception sets the flag for every HostClient in the
// process, so all later redirect calls fail until ResetRedirectsForTest clears it.
template <typename Call>
std::int32_t HostClient::InvokeRedirect(std::int32_t failure, Call&& call) const {
  if (redirectsDisabled) return failure;
  const auto host = Host();
  if (!host) return kNothingDone;
  try {
    return call(*host);
  } catch (...) {
    redirectsDisabled = true;
    return failure;
  }
}

std::int32_t HostClient::AddMenuItem(std::int32_t& hOption, const std::string& path, std::int32_t& identifier) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.AddMenuItem(hOption, path, identifier); });
}
std::int32_t HostClient::DeleteMenuItem(std::int32_t& hOption, const std::string& path, std::int32_t& identifier) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.DeleteMenuItem(hOption, path, identifier); });
}
std::int32_t HostClient::RegisterMeasurement(std::int32_t& hOption, const std::string& name,
                                             const std::string& className, std::int32_t number) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.RegisterMeasurement(hOption, name, className, number); });
}
std::int32_t HostClient::UnRegisterMeasurement(std::int32_t& hOption, std::int32_t& handle) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.UnRegisterMeasurement(hOption, handle); });
}
std::int32_t HostClient::SetSeqCmdItem(std::int32_t& hOption, std::int32_t& handle, std::int32_t& command) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.SetSeqCmdItem(hOption, handle, command); });
}
std::int32_t HostClient::ClrSeqCmdItem(std::int32_t& hOption, std::int32_t& handle, std::int32_t& command) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.ClrSeqCmdItem(hOption, handle, command); });
}
std::int32_t HostClient::RunMacro(const std::string& path) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.RunMacro(path); });
}
std::int32_t HostClient::DisplayGraph(const std::string& dataFile) {
  // The host's first argument is always 0 here.
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.DisplayGraph(0, dataFile); });
}
std::int32_t HostClient::GetMacroState() {
  return Invoke(0, [&](HostAutomation& h) { return h.GetMacroState(); });
}
// Arguments taken by value here and in the other setters reach the host's reference parameters as
// local copies, so anything the host writes into them never reaches the caller.
std::int32_t HostClient::SetHoldoffState(std::int32_t hold) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.SetHoldoffState(hold); });
}
std::int32_t HostClient::GetField(double& field, std::int32_t& status) {
  return Invoke(kNotConnected, [&](HostAutomation& h) { return h.GetField(field, status); });
}
std::int32_t HostClient::SetField(double field, double rate, std::int32_t approach, std::int32_t mode) {
  return Invoke(kNotConnected, [&](HostAutomation& h) { return h.SetField(field, rate, approach, mode); });
}
std::int32_t HostClient::GetMagnetLimits(double& a, double& b, double& c) {
  return Invoke(kNotConnected, [&](HostAutomation& h) { return h.GetMagnetLimits(a, b, c); });
}
std::int32_t HostClient::GetTemperature(double& temperature, std::int32_t& status) {
  return Invoke(kNotConnected, [&](HostAutomation& h) { return h.GetTemperature(temperature, status); });
}
std::int32_t HostClient::SetTemperature(double temperature, double rate, std::int32_t approach) {
  return Invoke(kNotConnected, [&](HostAutomation& h) { return h.SetTemperature(temperature, rate, approach); });
}
std::int32_t HostClient::GetTempLimits(double& a, double& b, double& c, double& d) {
  return Invoke(kNotConnected, [&](HostAutomation& h) { return h.GetTempLimits(a, b, c, d); });
}
std::int32_t HostClient::GetChamber(std::int32_t& state) {
  return Invoke(kNotConnected, [&](HostAutomation& h) { return h.GetChamber(state); });
}
std::int32_t HostClient::SetChamber(std::int32_t state) {
  return Invoke(kNotConnected, [&](HostAutomation& h) { return h.SetChamber(state); });
}
std::int32_t HostClient::GetPressure(double& pressure, std::int32_t& status) {
  // Without a host or on error this answers -1, never the valid result 1.
  return Invoke(kNoReading, [&](HostAutomation& h) { return h.GetPressure(pressure, status); });
}
std::int32_t HostClient::GetChamberTemp(double& temperature, std::int32_t& status) {
  return Invoke(kNoReading, [&](HostAutomation& h) { return h.GetChamberTemp(temperature, status); });
}
std::int32_t HostClient::BaseSys_GetTemperature(double& temperature, std::int32_t& status) {
  return Invoke(kNoReading, [&](HostAutomation& h) { return h.BaseSys_GetTemperature(temperature, status); });
}
std::int32_t HostClient::SetOptionTempSource(std::int32_t active, std::int32_t option) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.SetOptionTempSource(active, option); });
}
std::int32_t HostClient::SetOptionTempLimits(std::int32_t mode, std::vector<double> limits) {
  return Invoke(kNothingDone, [&](HostAutomation& h) { return h.SetOptionTempLimits(mode, limits); });
}

// RegisterRedirect answers -1 on failure, the other two redirect calls -2.
std::int32_t HostClient::RegisterRedirect(std::int32_t option, std::int32_t flags, std::int32_t messageA,
                                          std::int32_t messageB) {
  return InvokeRedirect(-1, [&](HostAutomation& h) { return h.RegisterRedirect(option, flags, messageA, messageB); });
}
std::int32_t HostClient::RegisterRedirectEx(std::int32_t a, std::int32_t b, std::int32_t c) {
  return InvokeRedirect(-2, [&](HostAutomation& h) { return h.RegisterRedirectEx(a, b, c); });
}
// Without a host the first attempt answers 0, which is returned as it is. When it answers nonzero,
// say 5, and redirects are still enabled, a second call with both handles zero is made and its
// result returned; when the first attempt threw, the flag is set and -2 is returned with no retry.
std::int32_t HostClient::UnregisterRedirect(std::int32_t a, std::int32_t b) {
  const std::int32_t result = InvokeRedirect(-2, [&](HostAutomation& h) { return h.UnregisterRedirect(a, b); });
  if (result == 0 || redirectsDisabled) return result;
  return InvokeRedirect(-2, [&](HostAutomation& h) {
    std::int32_t zeroA = 0;
    std::int32_t zeroB = 0;
    return h.UnregisterRedirect(zeroA, zeroB);
  });
}

}  // namespace sorbex::services

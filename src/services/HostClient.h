#pragma once
// The option's side of the host automation object: every call goes through here, so a missing
// host object and a host that raises errors are handled in one place.
#include <memory>
#include <mutex>

#include "services/HostAutomation.h"

namespace sorbex::services {

class HostClient {
 public:
  HostClient() = default;
  explicit HostClient(std::shared_ptr<HostAutomation> host) : host_(std::move(host)) {}

  bool Connected() const;
  void Release();
  void Reset(std::shared_ptr<HostAutomation> host);

  std::int32_t AddMenuItem(std::int32_t& hOption, const std::string& path, std::int32_t& identifier);
  std::int32_t DeleteMenuItem(std::int32_t& hOption, const std::string& path, std::int32_t& identifier);
  std::int32_t RegisterMeasurement(std::int32_t& hOption, const std::string& name, const std::string& className,
                                   std::int32_t number);
  std::int32_t UnRegisterMeasurement(std::int32_t& hOption, std::int32_t& handle);
  std::int32_t SetSeqCmdItem(std::int32_t& hOption, std::int32_t& handle, std::int32_t& command);
  std::int32_t ClrSeqCmdItem(std::int32_t& hOption, std::int32_t& handle, std::int32_t& command);
  std::int32_t RunMacro(const std::string& path);
  std::int32_t DisplayGraph(const std::string& dataFile);
  std::int32_t GetMacroState();
  std::int32_t SetHoldoffState(std::int32_t hold);
  std::int32_t GetField(double& field, std::int32_t& status);
  std::int32_t SetField(double field, double rate, std::int32_t approach, std::int32_t mode);
  std::int32_t GetMagnetLimits(double& a, double& b, double& c);
  std::int32_t GetTemperature(double& temperature, std::int32_t& status);
  std::int32_t SetTemperature(double temperature, double rate, std::int32_t approach);
  std::int32_t GetTempLimits(double& a, double& b, double& c, double& d);
  std::int32_t GetChamber(std::int32_t& state);
  std::int32_t SetChamber(std::int32_t state);
  std::int32_t GetPressure(double& pressure, std::int32_t& status);
  std::int32_t GetChamberTemp(double& temperature, std::int32_t& status);
  std::int32_t BaseSys_GetTemperature(double& temperature, std::int32_t& status);
  std::int32_t RegisterRedirect(std::int32_t option, std::int32_t flags, std::int32_t messageA, std::int32_t messageB);
  std::int32_t RegisterRedirectEx(std::int32_t a, std::int32_t b, std::int32_t c);
  std::int32_t UnregisterRedirect(std::int32_t a, std::int32_t b);
  std::int32_t SetOptionTempSource(std::int32_t active, std::int32_t option);
  std::int32_t SetOptionTempLimits(std::int32_t mode, std::vector<double> limits);

  // After a redirect call raised an error, no redirect call reaches the host again in this process.
  static bool RedirectsDisabled();
  static void ResetRedirectsForTest();

 private:
  std::shared_ptr<HostAutomation> Host() const;
  // Runs call on the host object; without one, or when it raises, answers fallback.
  template <typename Call>
  std::int32_t Invoke(std::int32_t fallback, Call&& call) const;
  template <typename Call>
  std::int32_t InvokeRedirect(std::int32_t failure, Call&& call) const;

  mutable std::mutex mutex_;
  std::shared_ptr<HostAutomation> host_;
};

}  // namespace sorbex::services

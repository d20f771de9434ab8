#pragma once
// The host program's automation object, one per platform family, as the option calls it.
// Every method returns 0 for success; reference arguments may be written by the host. A method
// that fails in the automation sense ("raises an error") throws HostError.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorbex::services {

class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HostAutomation {
 public:
  virtual ~HostAutomation() = default;

  virtual std::int32_t AddMenuItem(std::int32_t& hOption, const std::string& path, std::int32_t& identifier) = 0;
  virtual std::int32_t DeleteMenuItem(std::int32_t& hOption, const std::string& path, std::int32_t& identifier) = 0;
  // The result is the measurement handle.
  virtual std::int32_t RegisterMeasurement(std::int32_t& hOption, const std::string& name, const std::string& className,
                                           std::int32_t number) = 0;
  virtual std::int32_t UnRegisterMeasurement(std::int32_t& hOption, std::int32_t& handle) = 0;
  virtual std::int32_t SetSeqCmdItem(std::int32_t& hOption, std::int32_t& handle, std::int32_t& command) = 0;
  virtual std::int32_t ClrSeqCmdItem(std::int32_t& hOption, std::int32_t& handle, std::int32_t& command) = 0;
  virtual std::int32_t RunMacro(const std::string& path) = 0;
  virtual std::int32_t DisplayGraph(std::int32_t zero, const std::string& dataFile) = 0;
  virtual std::int32_t GetMacroState() = 0;
  virtual std::int32_t SetHoldoffState(std::int32_t& hold) = 0;
  virtual std::int32_t GetField(double& field, std::int32_t& status) = 0;
  virtual std::int32_t SetField(double& field, double& rate, std::int32_t& approach, std::int32_t& mode) = 0;
  virtual std::int32_t GetMagnetLimits(double& a, double& b, double& c) = 0;
  virtual std::int32_t GetTemperature(double& temperature, std::int32_t& status) = 0;
  virtual std::int32_t SetTemperature(double& temperature, double& rate, std::int32_t& approach) = 0;
  virtual std::int32_t GetTempLimits(double& a, double& b, double& c, double& d) = 0;
  virtual std::int32_t GetChamber(std::int32_t& state) = 0;
  virtual std::int32_t SetChamber(std::int32_t& state) = 0;
  // Result 1: the pressure is valid.
  virtual std::int32_t GetPressure(double& pressure, std::int32_t& status) = 0;
  virtual std::int32_t GetChamberTemp(double& temperature, std::int32_t& status) = 0;          // Tamrix
  virtual std::int32_t BaseSys_GetTemperature(double& temperature, std::int32_t& status) = 0;  // Brenvo
  virtual std::int32_t RegisterRedirect(std::int32_t& option, std::int32_t& flags, std::int32_t& messageA,
                                        std::int32_t& messageB) = 0;
  virtual std::int32_t RegisterRedirectEx(std::int32_t& a, std::int32_t& b, std::int32_t& c) = 0;
  virtual std::int32_t UnregisterRedirect(std::int32_t& a, std::int32_t& b) = 0;
  virtual std::int32_t SetOptionTempSource(std::int32_t& active, std::int32_t& option) = 0;
  // The families pass different numbers of limits after the mode; the host takes them in order.
  virtual std::int32_t SetOptionTempLimits(std::int32_t& mode, std::vector<double>& limits) = 0;
};

}  // namespace sorbex::services

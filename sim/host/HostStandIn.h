#pragma once
// The host program's automation object as the option sees it: menus, command kinds, macros,
// the sequence hold, and the platform calls answered by the simulated platform, which the
// stand-in registers as the process's platform. Thread-safe: worker threads call it too.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/IOption.h"
#include "services/HostAutomation.h"
#include "sim/platform/SimulatedPlatform.h"

namespace sorbex::sim {

struct MenuItem {
  std::int32_t id = 0;
  std::string path;
};

struct RegisteredMeasurement {
  std::int32_t handle = 0;
  std::string name;
  std::string className;
  std::int32_t number = 0;
  std::int32_t defaultCommand = 0;  // from SetSeqCmdItem, 0 after ClrSeqCmdItem
};

// What the graph view does with a data file: 0 when it was drawn. The program that draws fills it,
// so the stand-in itself needs no drawing toolkit.
using GraphDrawer = std::function<std::int32_t(const std::string& dataFile)>;

class HostStandIn final : public services::HostAutomation {
 public:
  // With no platform given, a new one; either way it becomes the process's platform.
  explicit HostStandIn(std::shared_ptr<SimulatedPlatform> platform = nullptr);
  ~HostStandIn() override;
  HostStandIn(const HostStandIn&) = delete;
  HostStandIn& operator=(const HostStandIn&) = delete;

  std::int32_t AddMenuItem(std::int32_t& hOption, const std::string& path, std::int32_t& identifier) override;
  std::int32_t DeleteMenuItem(std::int32_t& hOption, const std::string& path, std::int32_t& identifier) override;
  std::int32_t RegisterMeasurement(std::int32_t& hOption, const std::string& name, const std::string& className,
                                   std::int32_t number) override;
  std::int32_t UnRegisterMeasurement(std::int32_t& hOption, std::int32_t& handle) override;
  std::int32_t SetSeqCmdItem(std::int32_t& hOption, std::int32_t& handle, std::int32_t& command) override;
  std::int32_t ClrSeqCmdItem(std::int32_t& hOption, std::int32_t& handle, std::int32_t& command) override;
  std::int32_t RunMacro(const std::string& path) override;
  std::int32_t DisplayGraph(std::int32_t zero, const std::string& dataFile) override;
  std::int32_t GetMacroState() override;
  std::int32_t SetHoldoffState(std::int32_t& hold) override;
  std::int32_t GetField(double& field, std::int32_t& status) override;
  std::int32_t SetField(double& field, double& rate, std::int32_t& approach, std::int32_t& mode) override;
  std::int32_t GetMagnetLimits(double& a, double& b, double& c) override;
  std::int32_t GetTemperature(double& temperature, std::int32_t& status) override;
  std::int32_t SetTemperature(double& temperature, double& rate, std::int32_t& approach) override;
  std::int32_t GetTempLimits(double& a, double& b, double& c, double& d) override;
  std::int32_t GetChamber(std::int32_t& state) override;
  std::int32_t SetChamber(std::int32_t& state) override;
  std::int32_t GetPressure(double& pressure, std::int32_t& status) override;
  std::int32_t GetChamberTemp(double& temperature, std::int32_t& status) override;
  std::int32_t BaseSys_GetTemperature(double& temperature, std::int32_t& status) override;
  std::int32_t RegisterRedirect(std::int32_t& option, std::int32_t& flags, std::int32_t& messageA,
                                std::int32_t& messageB) override;
  std::int32_t RegisterRedirectEx(std::int32_t& a, std::int32_t& b, std::int32_t& c) override;
  std::int32_t UnregisterRedirect(std::int32_t& a, std::int32_t& b) override;
  std::int32_t SetOptionTempSource(std::int32_t& active, std::int32_t& option) override;
  std::int32_t SetOptionTempLimits(std::int32_t& mode, std::vector<double>& limits) override;

  // What the option has told the host, for listings and tests.
  std::vector<MenuItem> Menu() const;
  std::vector<RegisteredMeasurement> Measurements() const;
  std::vector<std::string> Calls() const;  // every call by name, in order
  std::vector<std::string> Macros() const;
  bool Held() const;  // by SetHoldoffState
  // Every SetHoldoffState(0), released or not: a host expects one release per hold.
  int HoldReleases() const;
  SimulatedPlatform& Platform() const { return *platform_; }
  std::shared_ptr<SimulatedPlatform> SharedPlatform() const { return platform_; }
  std::int32_t TempSource() const;

  // DisplayGraph hands the file to drawer; without one it only records the call.
  void SetGraphDrawer(GraphDrawer drawer);
  std::vector<std::string> Graphs() const;  // the files DisplayGraph was given
  // The option the host's temperature commands and reads go to while it has redirected them
  // (RegisterRedirect with two different message numbers; the same number twice ends it).
  void AttachOption(host::IOption* option);
  bool TemperatureRedirected() const;

  // Test levers.
  void SetMacroRunning(bool running);
  // UnregisterRedirect answers this for any arguments but 0, 0.
  void SetUnregisterRedirectResult(std::int32_t result);
  std::vector<std::pair<int, int>> UnregisterArguments() const;
  // The named method raises an automation error from now on.
  void FailMethod(const std::string& name);

 private:
  void Enter(const std::string& name);

  mutable std::mutex mutex_;
  std::int32_t nextMenuId_ = 1001;
  std::int32_t nextHandle_ = 1;
  std::vector<MenuItem> menu_;
  std::vector<RegisteredMeasurement> measurements_;
  std::vector<std::string> calls_;
  std::vector<std::string> macros_;
  std::vector<std::string> graphs_;
  GraphDrawer graphDrawer_;
  std::set<std::string> failing_;
  std::shared_ptr<SimulatedPlatform> platform_;
  bool held_ = false;
  int holdReleases_ = 0;
  std::int32_t tempSource_ = 0;
  std::int32_t unregisterResult_ = 0;
  host::IOption* option_ = nullptr;
  bool redirected_ = false;
  std::vector<std::pair<int, int>> unregisterArgs_;
};

}  // namespace sorbex::sim

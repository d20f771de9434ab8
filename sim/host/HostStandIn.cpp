/*
 * Answers the option's host calls for simulation and tests. Each automation method takes the one
 * mutex and names itself through Enter, which logs the call and throws for names given to
 * FailMethod. The method then either keeps the bookkeeping that the test levers read back (menu,
 * measurements, macros, graphs, hold state, redirect arguments) or forwards to the shared
 * simulated platform. While RegisterRedirect has turned redirection on, temperature reads and
 * commands go to the attached option instead. Those calls, and DisplayGraph's drawer, are made
 * only after the lock is released, because the callee may call the host again.
 */
#include "sim/host/HostStandIn.h"

#include <algorithm>

#include "sim/platform/ProcessPlatform.h"

namespace sorbex::sim {

HostStandIn::HostStandIn(std::shared_ptr<SimulatedPlatform> platform)
    : platform_(platform ? std::move(platform) : std::make_shared<SimulatedPlatform>()) {
  SetProcessPlatform(platform_);
}

// Ends the registration made in the constructor, naming the platform it registered.
HostStandIn::~HostStandIn() { ClearProcessPlatform(platform_.get()); }

void HostStandIn::Enter(const std::string& name) {
  // Called with the lock held.
  calls_.push_back(name);
  // The name is logged before the failure check, so a call made to fail still shows in Calls();
  // the throw leaves through the caller's lock_guard, which releases the mutex.
  if (failing_.contains(name)) throw services::HostError(name + " failed");
}

std::int32_t HostStandIn::AddMenuItem(std::int32_t&, const std::string& path, std::int32_t& identifier) {
  std::lock_guard lock(mutex_);
  Enter("AddMenuItem");
  // Identifiers count up from 1001 and are never reused, even after DeleteMenuItem.
  identifier = nextMenuId_++;
  menu_.push_back(MenuItem{identifier, path});
  return 0;
}

std::int32_t HostStandIn::DeleteMenuItem(std::int32_t&, const std::string& path, std::int32_t& identifier) {
  std::lock_guard lock(mutex_);
  Enter("DeleteMenuItem");
  const auto before = menu_.size();
  // Only an entry matching both identifier and path is removed: 0 when something went, 1 when
  // nothing matched, e.g. the right identifier with a different path.
  std::erase_if(menu_, [&](const MenuItem& m) { return m.id == identifier && m.path == path; });
  return menu_.size() < before ? 0 : 1;
}

std::int32_t HostStandIn::RegisterMeasurement(std::int32_t&, const std::string& name, const std::string& className,
                                              std::int32_t number) {
  std::lock_guard lock(mutex_);
  Enter("RegisterMeasurement");
  // Handles count up from 1, so 0 never names a registered measurement; the default command starts
  // at 0.
  const std::int32_t handle = nextHandle_++;
  measurements_.push_back(RegisteredMeasurement{handle, name, className, number, 0});
  return handle;
}

std::int32_t HostStandIn::UnRegisterMeasurement(std::int32_t&, std::int32_t& handle) {
  std::lock_guard lock(mutex_);
  Enter("UnRegisterMeasurement");
  const auto before = measurements_.size();
  std::erase_if(measurements_, [&](const RegisteredMeasurement& m) { return m.handle == handle; });
  return measurements_.size() < before ? 0 : 1;
}

std::int32_t HostStandIn::SetSeqCmdItem(std::int32_t&, std::int32_t& handle, std::int32_t& command) {
  std::lock_guard lock(mutex_);
  Enter("SetSeqCmdItem");
  // The first measurement with the handle takes the command; 1 when no handle matches.
  for (auto& m : measurements_) {
    if (m.handle == handle) {
      m.defaultCommand = command;
      return 0;
    }
  }
  return 1;
}

std::int32_t HostStandIn::ClrSeqCmdItem(std::int32_t&, std::int32_t& handle, std::int32_t& command) {
  std::lock_guard lock(mutex_);
  Enter("ClrSeqCmdItem");
  for (auto& m : measurements_) {
    // Clears only when the given command is the one stored, so clearing a stale command leaves a
    // newer one in place and answers 1.
    if (m.handle == handle && m.defaultCommand == command) {
      m.defaultCommand = 0;
      return 0;
    }
  }
  return 1;
}

std::int32_t HostStandIn::RunMacro(const std::string& path) {
  std::lock_guard lock(mutex_);
  Enter("RunMacro");
  macros_.push_back(path);
  return 0;
}

std::int32_t HostStandIn::DisplayGraph(std::int32_t, const std::string& dataFile) {
  GraphDrawer drawer;
  {
    std::lock_guard lock(mutex_);
    Enter("DisplayGraph");
    graphs_.push_back(dataFile);
    // A copy, so SetGraphDrawer may replace the drawer while this one draws; with none set the
    // call answers 0.
    drawer = graphDrawer_;
  }
  // Drawing takes a while and the option's other threads keep calling the host meanwhile.
  return drawer ? drawer(dataFile) : 0;
}

void HostStandIn::SetGraphDrawer(GraphDrawer drawer) {
  std::lock_guard lock(mutex_);
  graphDrawer_ = std::move(drawer);
}

std::vector<std::string> HostStandIn::Graphs() const {
  std::lock_guard lock(mutex_);
  return graphs_;
}

std::int32_t HostStandIn::GetMacroState() {
  std::lock_guard lock(mutex_);
  Enter("GetMacroState");
  return platform_->MacroState();
}

std::int32_t HostStandIn::SetHoldoffState(std::int32_t& hold) {
  std::lock_guard lock(mutex_);
  Enter("SetHoldoffState");
  // Any nonzero value holds; every zero counts as a release, even when nothing was held, which
  // lets the engine spot a second release.
  held_ = hold != 0;
  if (!held_) ++holdReleases_;
  platform_->SetHostHold(held_);
  return 0;
}

std::int32_t HostStandIn::GetField(double& field, std::int32_t& status) {
  std::lock_guard lock(mutex_);
  Enter("GetField");
  return platform_->GetField(field, status);
}

std::int32_t HostStandIn::SetField(double& field, double& rate, std::int32_t& approach, std::int32_t& mode) {
  std::lock_guard lock(mutex_);
  Enter("SetField");
  return platform_->SetField(field, rate, approach, mode);
}

std::int32_t HostStandIn::GetMagnetLimits(double& a, double& b, double& c) {
  std::lock_guard lock(mutex_);
  Enter("GetMagnetLimits");
  platform_->GetMagnetLimits(a, b, c);
  return 0;
}

std::int32_t HostStandIn::GetTemperature(double& temperature, std::int32_t& status) {
  host::IOption* option = nullptr;
  {
    std::lock_guard lock(mutex_);
    Enter("GetTemperature");
    // Without redirection, or before AttachOption, the platform answers under the lock.
    if (!redirected_ || option_ == nullptr) return platform_->GetTemperature(temperature, status);
    option = option_;
  }
  // Outside the lock: the option calls the host back.
  std::int32_t value = 1;
  // A failed option call answers 1; otherwise the option's own answer value passes through.
  if (option->GetTemperature(&temperature, &status, value) != host::kOk) return 1;
  return value;
}

std::int32_t HostStandIn::SetTemperature(double& temperature, double& rate, std::int32_t& approach) {
  host::IOption* option = nullptr;
  {
    std::lock_guard lock(mutex_);
    Enter("SetTemperature");
    if (!redirected_ || option_ == nullptr) return platform_->SetTemperature(temperature, rate, approach);
    option = option_;
  }
  std::int32_t value = 1;
  // Same rule as GetTemperature: 1 when the option call fails, else the option's answer.
  if (option->SetTemperature(temperature, rate, approach, value) != host::kOk) return 1;
  return value;
}

void HostStandIn::AttachOption(host::IOption* option) {
  std::lock_guard lock(mutex_);
  option_ = option;
}

bool HostStandIn::TemperatureRedirected() const {
  std::lock_guard lock(mutex_);
  return redirected_;
}

std::int32_t HostStandIn::GetTempLimits(double& a, double& b, double& c, double& d) {
  std::lock_guard lock(mutex_);
  Enter("GetTempLimits");
  platform_->GetTempLimits(a, b, c, d);
  return 0;
}

std::int32_t HostStandIn::GetChamber(std::int32_t& state) {
  std::lock_guard lock(mutex_);
  Enter("GetChamber");
  return platform_->GetChamber(state);
}

std::int32_t HostStandIn::SetChamber(std::int32_t& state) {
  std::lock_guard lock(mutex_);
  Enter("SetChamber");
  return platform_->SetChamber(state);
}

std::int32_t HostStandIn::GetPressure(double& pressure, std::int32_t& status) {
  std::lock_guard lock(mutex_);
  Enter("GetPressure");
  return platform_->GetPressure(pressure, status);
}

std::int32_t HostStandIn::GetChamberTemp(double& temperature, std::int32_t& status) {
  std::lock_guard lock(mutex_);
  Enter("GetChamberTemp");
  // Read from the platform's temperature, never from the option, even while redirected.
  return platform_->GetTemperature(temperature, status);
}

std::int32_t HostStandIn::BaseSys_GetTemperature(double& temperature, std::int32_t& status) {
  std::lock_guard lock(mutex_);
  Enter("BaseSys_GetTemperature");
  // Reads the platform directly, bypassing any redirect to the option.
  return platform_->GetTemperature(temperature, status);
}

std::int32_t HostStandIn::RegisterRedirect(std::int32_t&, std::int32_t&, std::int32_t& messageA,
                                          std::int32_t& messageB) {
  std::lock_guard lock(mutex_);
  Enter("RegisterRedirect");
  // Two different message numbers turn redirection on, the same number twice turns it off; the
  // other arguments are ignored.
  redirected_ = messageA != messageB;
  return 0;
}

std::int32_t HostStandIn::RegisterRedirectEx(std::int32_t&, std::int32_t&, std::int32_t&) {
  std::lock_guard lock(mutex_);
  Enter("RegisterRedirectEx");
  // Only logged; it changes no redirect state.
  return 0;
}

std::int32_t HostStandIn::UnregisterRedirect(std::int32_t& a, std::int32_t& b) {
  std::lock_guard lock(mutex_);
  Enter("UnregisterRedirect");
  // Every call's arguments are kept, and redirection ends whatever the answer.
  unregisterArgs_.emplace_back(a, b);
  redirected_ = false;
  return a == 0 && b == 0 ? 0 : unregisterResult_;
}

void HostStandIn::SetUnregisterRedirectResult(std::int32_t result) {
  std::lock_guard lock(mutex_);
  unregisterResult_ = result;
}

std::vector<std::pair<int, int>> HostStandIn::UnregisterArguments() const {
  std::lock_guard lock(mutex_);
  return unregisterArgs_;
}

std::int32_t HostStandIn::SetOptionTempSource(std::int32_t& active, std::int32_t&) {
  std::lock_guard lock(mutex_);
  Enter("SetOptionTempSource");
  // Only the first argument is kept; the sequence engine's WaitStable asks the option directly
  // while it is nonzero.
  tempSource_ = active;
  return 0;
}

std::int32_t HostStandIn::SetOptionTempLimits(std::int32_t&, std::vector<double>&) {
  std::lock_guard lock(mutex_);
  Enter("SetOptionTempLimits");
  return 0;
}

std::vector<MenuItem> HostStandIn::Menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

std::vector<RegisteredMeasurement> HostStandIn::Measurements() const {
  std::lock_guard lock(mutex_);
  return measurements_;
}

std::vector<std::string> HostStandIn::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> HostStandIn::Macros() const {
  std::lock_guard lock(mutex_);
  return macros_;
}

bool HostStandIn::Held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

int HostStandIn::HoldReleases() const {
  std::lock_guard lock(mutex_);
  return holdReleases_;
}

std::int32_t HostStandIn::TempSource() const {
  std::lock_guard lock(mutex_);
  return tempSource_;
}

// Forwards straight to the platform, which GetMacroState reads back; the sequence engine sets it
// around a run.
void HostStandIn::SetMacroRunning(bool running) { platform_->SetMacroRunning(running); }

void HostStandIn::FailMethod(const std::string& name) {
  std::lock_guard lock(mutex_);
  failing_.insert(name);
}

}  // namespace sorbex::sim

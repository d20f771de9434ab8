/*
 * Holds the process's single set of services as a function-local static, filled with the defaults
 * on first use. The dispatcher refers to the current clock and to the shared activation, so each
 * clock change rebuilds it. Activation is made once, in the constructor, and is never replaced.
 */
#include "platform/Services.h"

#include "platform/ClockSpeed.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/MemorySettingsStore.h"
#include "platform/RealClock.h"
#include "platform/ScriptedPrompts.h"

namespace sorbex::platform {

Services& Services::Get() {
  static Services services;
  return services;
}

Services::Services() : activation_(std::make_shared<Activation>()) { ResetToDefaults(); }

void Services::ResetToDefaults() {
  // Dropped before the clock it refers to is replaced.
  dispatcher_.reset();
  // A refused speed is reported by the programs that start; the services run in real time meanwhile.
  clock_ = std::make_shared<RealClock>(ClockSpeedFromEnvironment().speed);
  dispatcher_ = std::make_shared<HeadlessDispatcher>(*clock_, *activation_);
  prompts_ = std::make_shared<ScriptedPrompts>();
  settings_ = std::make_shared<FileSettingsStore>();
  shell_ = std::make_shared<DesktopShell>();
}

void Services::SetClock(std::shared_ptr<Clock> clock) {
  dispatcher_.reset();
  clock_ = std::move(clock);
  dispatcher_ = std::make_shared<HeadlessDispatcher>(*clock_, *activation_);
}

// The new dispatcher is not tied to the clock in use; a later SetClock replaces it with a fresh
// headless one.
void Services::SetDispatcher(std::shared_ptr<Dispatcher> dispatcher) { dispatcher_ = std::move(dispatcher); }
void Services::SetPrompts(std::shared_ptr<Prompts> prompts) { prompts_ = std::move(prompts); }
void Services::SetSettings(std::shared_ptr<SettingsStore> settings) { settings_ = std::move(settings); }
void Services::SetShell(std::shared_ptr<Shell> shell) { shell_ = std::move(shell); }

}  // namespace sorbex::platform

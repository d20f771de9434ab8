#pragma once
// The process's platform services, one set per process: the host, the option library and the
// emulators all reach the same clock, dispatcher, prompts, settings store and shell through it.
// Replace services only while nothing runs (at start-up, or between tests).
#include <memory>

#include "platform/Activation.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"
#include "platform/Prompts.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"

namespace sorbex::platform {

class Services {
 public:
  static Services& Get();

  Clock& clock() { return *clock_; }
  Activation& activation() { return *activation_; }
  Dispatcher& dispatcher() { return *dispatcher_; }
  Prompts& prompts() { return *prompts_; }
  SettingsStore& settings() { return *settings_; }
  Shell& shell() { return *shell_; }

  // The dispatcher is made for the clock and activation in use, so set the clock first.
  void SetClock(std::shared_ptr<Clock> clock);
  void SetDispatcher(std::shared_ptr<Dispatcher> dispatcher);
  void SetPrompts(std::shared_ptr<Prompts> prompts);
  void SetSettings(std::shared_ptr<SettingsStore> settings);
  void SetShell(std::shared_ptr<Shell> shell);

  // Real clock (speed from SORBEX_CLOCK_SPEED when valid, else 1), a headless dispatcher on the calling
  // thread, scripted prompts, the file settings store and the desktop shell.
  void ResetToDefaults();

 private:
  Services();
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Activation> activation_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::shared_ptr<Prompts> prompts_;
  std::shared_ptr<SettingsStore> settings_;
  std::shared_ptr<Shell> shell_;
};

// Shorthands for the option's code.
inline Clock& ProcessClock() { return Services::Get().clock(); }
inline std::int64_t MsClock() { return ProcessClock().NowMs(); }
inline Dispatcher& UiDispatcher() { return Services::Get().dispatcher(); }

}  // namespace sorbex::platform

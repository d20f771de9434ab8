#pragma once
// What the option hands the main window's model: its names and files, the option-wide state it
// shares, and the window pieces the model asks for.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "services/OptionFolders.h"
#include "services/OptionNames.h"
#include "services/SettingsLoad.h"

namespace sorbex::session {

struct VsmMainSetup {
  services::OptionNames names;
  services::OptionFolders folders;  // the settings file, the Calibration folder, the debug log
  bool debuggerAttached = false;
  std::string byApp;                // the application identification set at installation
  // The option's, read by every thread; both required.
  std::atomic<std::int32_t>* simulationMask = nullptr;
  std::atomic<int>* operationalState = nullptr;
  // Shows the debug log window and adds its host menu item (default: nothing).
  std::function<void()> showDebugLog;
  // What the settings decide about the window's controls (default: nothing).
  services::SettingsLoad::ApplyEffects applyEffects;
};

}  // namespace sorbex::session

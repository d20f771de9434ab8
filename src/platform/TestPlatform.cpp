/*
 * Installs test doubles as the process services and restores the defaults afterwards.
 */
#include "platform/TestPlatform.h"

namespace sorbex::platform {

TestPlatform::TestPlatform(DateTime wallStart)
    : clock_(std::make_shared<ManualClock>(wallStart)),
      prompts_(std::make_shared<ScriptedPrompts>()),
      settings_(std::make_shared<MemorySettingsStore>()),
      shell_(std::make_shared<RecordingShell>()) {
  Services& services = Services::Get();
  // Activation is reset on entry and on exit, so no state carries between tests.
  services.activation().SetState(Activation::kDeactivated);
  services.SetClock(clock_);
  // Replaces the dispatcher that SetClock just built, so that dispatcher() returns this same
  // object.
  dispatcher_ = std::make_shared<HeadlessDispatcher>(*clock_, services.activation());
  services.SetDispatcher(dispatcher_);
  services.SetPrompts(prompts_);
  services.SetSettings(settings_);
  services.SetShell(shell_);
}

TestPlatform::~TestPlatform() {
  Services::Get().activation().SetState(Activation::kDeactivated);
  Services::Get().ResetToDefaults();
}

}  // namespace sorbex::platform

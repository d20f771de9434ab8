#pragma once
// Installs a deterministic platform for the life of the object (tests and scripted demos): a
// manual clock driven by the constructing thread, a headless dispatcher, scripted prompts, an
// in-memory settings store and a recording shell. The defaults come back on destruction.
#include <memory>

#include "platform/HeadlessDispatcher.h"
#include "platform/ManualClock.h"
#include "platform/MemorySettingsStore.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Services.h"

namespace sorbex::platform {

class TestPlatform {
 public:
  explicit TestPlatform(DateTime wallStart = DateTime{2026, 1, 1, 12, 0, 0, 0});
  ~TestPlatform();
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  ManualClock& clock() { return *clock_; }
  HeadlessDispatcher& dispatcher() { return *dispatcher_; }
  ScriptedPrompts& prompts() { return *prompts_; }
  MemorySettingsStore& settings() { return *settings_; }
  RecordingShell& shell() { return *shell_; }
  Activation& activation() { return Services::Get().activation(); }

 private:
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<HeadlessDispatcher> dispatcher_;
  std::shared_ptr<ScriptedPrompts> prompts_;
  std::shared_ptr<MemorySettingsStore> settings_;
  std::shared_ptr<RecordingShell> shell_;
};

}  // namespace sorbex::platform

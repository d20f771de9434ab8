/*
 * Keeps one process-wide shared pointer to the simulated platform behind a mutex. Callers read a
 * copy of it, replace it, or clear it only while it still points at a given instance.
 */
#include "sim/platform/ProcessPlatform.h"

#include <mutex>
#include <utility>

namespace sorbex::sim {
namespace {

std::mutex registrationMutex;
std::shared_ptr<SimulatedPlatform>& Registered() {
  // A function-local static, so the pointer exists before any caller uses it and starts empty.
  static std::shared_ptr<SimulatedPlatform> platform;
  return platform;
}

}  // namespace

// Returns a copy of the pointer, which is null until a platform is set or after it is cleared.
std::shared_ptr<SimulatedPlatform> ProcessPlatform() {
  std::lock_guard lock(registrationMutex);
  return Registered();
}

void SetProcessPlatform(std::shared_ptr<SimulatedPlatform> platform) {
  // Declared before the lock so that it is destroyed after the lock is released, and the replaced
  // platform's destructor runs outside registrationMutex.
  std::shared_ptr<SimulatedPlatform> old;
  std::lock_guard lock(registrationMutex);
  old = std::exchange(Registered(), std::move(platform));
}

void ClearProcessPlatform(const SimulatedPlatform* platform) {
  // Declared before the lock for the same reason as in SetProcessPlatform: a cleared platform is
  // released only after the mutex is unlocked.
  std::shared_ptr<SimulatedPlatform> old;
  std::lock_guard lock(registrationMutex);
  if (Registered().get() == platform) old = std::exchange(Registered(), nullptr);
}

}  // namespace sorbex::sim

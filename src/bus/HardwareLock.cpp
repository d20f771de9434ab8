/*
 * Pairs an atomic flag, claimed by compare-and-swap, with a move-only token. The token holding the
 * lock pointer clears the flag on release, reassignment or destruction, so each successful claim
 * is released once.
 */
#include "bus/HardwareLock.h"

#include <utility>

namespace sorbex::bus {

HardwareToken::HardwareToken(HardwareToken&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}

HardwareToken& HardwareToken::operator=(HardwareToken&& other) noexcept {
  if (this != &other) {
    Release();
    lock_ = std::exchange(other.lock_, nullptr);
  }
  return *this;
}

HardwareToken::~HardwareToken() { Release(); }

void HardwareToken::Release() {
  if (lock_ != nullptr) std::exchange(lock_, nullptr)->held_.store(false, std::memory_order_release);
}

HardwareClaim HardwareLock::TryAcquire() {
  bool expected = false;
  // A failed exchange means a claim is still out; the refusal comes back at once.
  if (!held_.compare_exchange_strong(expected, true, std::memory_order_acquire)) return {std::nullopt, kInUseText};
  return {HardwareToken(*this), {}};
}

}  // namespace sorbex::bus

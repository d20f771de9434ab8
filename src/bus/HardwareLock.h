#pragma once
// The motor and the lock-in are driven by one operation at a time. An operation claims them with
// TryAcquire and holds a token while it works; a nested call (a run's automatic re-centring calls
// the centring) takes the holder's token by reference instead of claiming again. Thread-safe.
#include <atomic>
#include <optional>
#include <string>

namespace sorbex::bus {

class HardwareLock;

// Proof of holding the hardware; its destruction releases it. It must not outlive its lock.
class HardwareToken {
 public:
  HardwareToken(HardwareToken&& other) noexcept;
  HardwareToken& operator=(HardwareToken&& other) noexcept;
  HardwareToken(const HardwareToken&) = delete;
  HardwareToken& operator=(const HardwareToken&) = delete;
  ~HardwareToken();

  bool Holds(const HardwareLock& lock) const { return lock_ == &lock; }

 private:
  friend class HardwareLock;
  explicit HardwareToken(HardwareLock& lock) : lock_(&lock) {}
  void Release();

  HardwareLock* lock_;
};

// A claim's answer: the token, or the refusal in the operator's words.
struct HardwareClaim {
  std::optional<HardwareToken> token;
  std::string refusal;
  explicit operator bool() const { return token.has_value(); }
};

class HardwareLock {
 public:
  static constexpr const char* kInUseText = "The sample motor and the AC module are in use by another operation.";

  HardwareLock() = default;
  HardwareLock(const HardwareLock&) = delete;
  HardwareLock& operator=(const HardwareLock&) = delete;

  // Never waits.
  HardwareClaim TryAcquire();
  bool Held() const { return held_.load(std::memory_order_acquire); }

 private:
  friend class HardwareToken;
  std::atomic<bool> held_{false};
};

}  // namespace sorbex::bus

#pragma once
// The option's installation state as the platform sees it: -1 (deactivated) ends every wait.
#include <atomic>
#include <mutex>
#include <stop_token>

namespace sorbex::platform {

class Activation {
 public:
  static constexpr int kInstalling = 2;
  static constexpr int kInitializing = 1;
  static constexpr int kInstalled = 0;
  static constexpr int kDeactivated = -1;

  int State() const { return state_.load(); }
  bool Deactivated() const { return State() == kDeactivated; }
  // Setting -1 stops every wait that holds Token(); leaving -1 issues a fresh token.
  void SetState(int state);
  std::stop_token Token() const;

 private:
  std::atomic<int> state_{kDeactivated};
  mutable std::mutex mutex_;
  std::stop_source source_;
};

}  // namespace sorbex::platform

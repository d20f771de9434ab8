/*
 * Keeps the activation state and the stop source that ends waits.
 */
#include "platform/Activation.h"

namespace sorbex::platform {

void Activation::SetState(int state) {
  std::lock_guard lock(mutex_);
  const int previous = state_.exchange(state);
  if (state == kDeactivated) {
    source_.request_stop();
  } else if (previous == kDeactivated || source_.stop_requested()) {
    source_ = std::stop_source{};
  }
}

std::stop_token Activation::Token() const {
  std::lock_guard lock(mutex_);
  return source_.get_token();
}

}  // namespace sorbex::platform

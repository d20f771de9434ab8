#include "platform/TimerGroup.h"

#include <algorithm>
#include <utility>

namespace sorbex::platform {

TimerGroup::TimerGroup(Clock& clock) : clock_(clock), state_(std::make_shared<State>()) {}

TimerGroup::~TimerGroup() { Close(); }

bool TimerGroup::After(std::int64_t delayMs, std::function<void()> fn) {
  // The timer is added under the group's lock (order: group, then clock), so its callback, which
  // takes that lock first, always finds its id recorded.
  std::lock_guard lock(state_->mutex);
  if (state_->closed) return false;
  auto id = std::make_shared<TimerId>(0);
  *id = clock_.AddTimer(std::max<std::int64_t>(delayMs, 0), 0, [state = state_, id, fn = std::move(fn)] {
    {
      std::lock_guard inner(state->mutex);
      if (state->closed) return;
    }
    fn();
    std::lock_guard inner(state->mutex);
    state->timers.erase(*id);
  });
  state_->timers.insert(*id);
  return true;
}

void TimerGroup::Close() {
  std::set<TimerId> timers;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    // Copied, not taken: a second closer on another thread must also wait for a running callback.
    timers = state_->timers;
  }
  // Without the group's lock: a running callback may need it to finish.
  for (const TimerId id : timers) clock_.CancelTimer(id);
  std::lock_guard lock(state_->mutex);
  for (const TimerId id : timers) state_->timers.erase(id);
}

std::size_t TimerGroup::Pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->timers.size();
}

}  // namespace sorbex::platform

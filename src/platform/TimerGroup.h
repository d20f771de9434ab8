#pragma once
// One-shot clock timers owned together: finished ones are forgotten by themselves, and closing the
// group (or destroying it) cancels the rest, so no callback outlives the object that scheduled it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "platform/Clock.h"

namespace sorbex::platform {

class TimerGroup {
 public:
  explicit TimerGroup(Clock& clock);
  // Closes the group.
  ~TimerGroup();
  TimerGroup(const TimerGroup&) = delete;
  TimerGroup& operator=(const TimerGroup&) = delete;

  // Runs fn once after delayMs on the clock's timer context, unless the group is closed first.
  // Safe from any thread, from a callback of the group, and with a lock held that the callbacks
  // take: the group's own lock is taken only around its bookkeeping. False once the group is closed.
  bool After(std::int64_t delayMs, std::function<void()> fn);

  // Cancels every outstanding timer and refuses new ones; idempotent. After it returns no callback
  // of the group runs, except the caller's own when it is called from one. It waits for a callback
  // that is running elsewhere, so it must not be called with a lock held that the callbacks take.
  void Close();

  // Timers scheduled and neither finished nor cancelled.
  std::size_t Pending() const;

 private:
  // Shared with the callbacks, so a callback that closes or destroys its group can still finish.
  struct State {
    std::mutex mutex;
    std::set<TimerId> timers;
    bool closed = false;
  };

  Clock& clock_;
  std::shared_ptr<State> state_;
};

}  // namespace sorbex::platform

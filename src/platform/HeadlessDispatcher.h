/*
 * Declares the queue-based dispatcher over an injected Clock and Activation, both held by
 * reference, so both must outlive it.
 */
#pragma once
// The dispatcher without a window system: the host stand-in's main loop and every test use it.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Activation.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"

namespace sorbex::platform {

class HeadlessDispatcher final : public Dispatcher {
 public:
  // The dispatcher thread is the constructing thread unless SetDispatcherThread says otherwise.
  HeadlessDispatcher(Clock& clock, Activation& activation);
  ~HeadlessDispatcher() override;
  HeadlessDispatcher(const HeadlessDispatcher&) = delete;
  HeadlessDispatcher& operator=(const HeadlessDispatcher&) = delete;

  WindowHandle RegisterWindow(Handler handler) override;
  void UnregisterWindow(WindowHandle window) override;
  bool Post(WindowHandle window, Message message) override;
  void PostTask(std::function<void()> task) override;
  bool SetTimer(WindowHandle window, std::uint32_t tag, std::int64_t intervalMs) override;
  void KillTimer(WindowHandle window, std::uint32_t tag) override;
  bool IsDispatcherThread() const override;
  std::size_t ProcessPending() override;
  void PumpWait(std::int64_t ms, std::stop_token stop = {}) override;
  void Run() override;
  void Quit() override;

  void SetDispatcherThread(std::thread::id id);

 private:
  // One queued entry: either a task or a message for a window.
  struct Item {
    WindowHandle window = 0;  // 0 with a task
    Message message;
    std::function<void()> task;
  };
  using TimerKey = std::pair<WindowHandle, std::uint32_t>;
  struct TimerState {
    TimerId clockTimer = 0;
    // Set when OnTimer queues a tick, cleared when Handle takes it, so at most one tick per timer
    // is pending.
    bool queued = false;
  };

  void OnTimer(TimerKey key);
  void Handle(Item& item);

  Clock& clock_;
  Activation& activation_;
  // Guards queue_, windows_, timers_, nextWindow_, thread_ and quit_.
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Item> queue_;
  // Shared so a handler can finish running after its window is unregistered.
  std::map<WindowHandle, std::shared_ptr<Handler>> windows_;
  std::map<TimerKey, TimerState> timers_;
  // Starts at 1, so 0 never names a window and can mark tasks.
  WindowHandle nextWindow_ = 1;
  std::thread::id thread_;
  bool quit_ = false;
};

}  // namespace sorbex::platform

#pragma once
// The user-interface thread's message queue: windows, posted messages, timers, and PumpWait.
#include <cstddef>
#include <functional>
#include <stop_token>

#include "platform/Message.h"

namespace sorbex::platform {

class Dispatcher {
 public:
  using Handler = std::function<void(const Message&)>;

  virtual ~Dispatcher() = default;

  // Window registry; handlers run on the dispatcher thread only.
  virtual WindowHandle RegisterWindow(Handler handler) = 0;
  // Drops the window with its timers and the messages still queued for it.
  virtual void UnregisterWindow(WindowHandle window) = 0;

  // Any thread. False when the window does not exist (the message is dropped).
  virtual bool Post(WindowHandle window, Message message) = 0;
  // Any thread: runs work on the dispatcher thread, in order with the posted messages.
  virtual void PostTask(std::function<void()> task) = 0;

  // A timer posts kTimerMessage with wParam = tag every intervalMs; at most one is queued at once.
  virtual bool SetTimer(WindowHandle window, std::uint32_t tag, std::int64_t intervalMs) = 0;
  virtual void KillTimer(WindowHandle window, std::uint32_t tag) = 0;

  virtual bool IsDispatcherThread() const = 0;
  // Dispatcher thread: handles the messages queued at the time of the call; returns how many.
  virtual std::size_t ProcessPending() = 0;
  // Dispatcher thread: processes pending messages once, then for ms above 0 keeps processing them
  // with 15 ms sleeps until ms have passed; ends early at deactivation.
  // Other threads: an interruptible sleep that ends at deactivation or at stop.
  virtual void PumpWait(std::int64_t ms, std::stop_token stop = {}) = 0;

  // Dispatcher thread: processes messages until Quit (the main loop of a headless program).
  virtual void Run() = 0;
  virtual void Quit() = 0;
};

}  // namespace sorbex::platform

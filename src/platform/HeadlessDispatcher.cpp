/*
 * Runs a message loop without a window system: windows are handler callbacks keyed by number, and
 * Post, PostTask and timer ticks append to one queue that ProcessPending drains in order. Timers
 * live on the injected Clock; their callbacks only queue a tick, and at most one tick per timer
 * waits in the queue. mutex_ guards the queue, windows, timers and thread id, and is released
 * before a handler, a task or a Clock call runs, so those can post again and the clock can call
 * back in.
 */
#include "platform/HeadlessDispatcher.h"

#include <algorithm>
#include <chrono>

#include "platform/Waits.h"

namespace sorbex::platform {

HeadlessDispatcher::HeadlessDispatcher(Clock& clock, Activation& activation)
    : clock_(clock), activation_(activation), thread_(std::this_thread::get_id()) {}

HeadlessDispatcher::~HeadlessDispatcher() {
  // Timers are taken out under the lock and cancelled after it is released: a clock may wait in
  // CancelTimer for a running callback, and OnTimer needs mutex_, so cancelling with it held could
  // deadlock.
  std::map<TimerKey, TimerState> timers;
  {
    std::lock_guard lock(mutex_);
    timers.swap(timers_);
  }
  for (const auto& [key, state] : timers) clock_.CancelTimer(state.clockTimer);
}

void HeadlessDispatcher::SetDispatcherThread(std::thread::id id) {
  std::lock_guard lock(mutex_);
  thread_ = id;
}

bool HeadlessDispatcher::IsDispatcherThread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == thread_;
}

WindowHandle HeadlessDispatcher::RegisterWindow(Handler handler) {
  std::lock_guard lock(mutex_);
  const WindowHandle window = nextWindow_++;
  // Window handles count up from 1 and are not reused. The handler sits in a shared_ptr so Handle
  // can call it outside the lock even if the window is unregistered meanwhile.
  windows_.emplace(window, std::make_shared<Handler>(std::move(handler)));
  return window;
}

void HeadlessDispatcher::UnregisterWindow(WindowHandle window) {
  std::vector<TimerId> cancel;
  {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
    // Messages already queued for the window, and all its timers, go with it.
    std::erase_if(queue_, [&](const Item& item) { return item.window == window; });
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->first.first == window) {
        cancel.push_back(it->second.clockTimer);
        it = timers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (TimerId id : cancel) clock_.CancelTimer(id);
}

bool HeadlessDispatcher::Post(WindowHandle window, Message message) {
  std::lock_guard lock(mutex_);
  if (!windows_.contains(window)) return false;
  queue_.push_back(Item{window, std::move(message), {}});
  queued_.notify_all();
  return true;
}

void HeadlessDispatcher::PostTask(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  // Tasks carry window 0 and belong to no window.
  queue_.push_back(Item{0, {}, std::move(task)});
  queued_.notify_all();
}

bool HeadlessDispatcher::SetTimer(WindowHandle window, std::uint32_t tag, std::int64_t intervalMs) {
  const TimerKey key{window, tag};
  TimerId old = 0;
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(window)) return false;
    if (auto it = timers_.find(key); it != timers_.end()) old = it->second.clockTimer;
  }
  // Setting a tag that already has a timer replaces it; the old one is cancelled outside the lock
  // for the same reason as in the destructor.
  if (old != 0) clock_.CancelTimer(old);
  // An interval below 1 ms becomes 1 ms; the first tick comes one period after the call.
  const std::int64_t period = std::max<std::int64_t>(intervalMs, 1);
  const TimerId id = clock_.AddTimer(period, period, [this, key] { OnTimer(key); });
  std::lock_guard lock(mutex_);
  timers_[key] = TimerState{id, false};
  return true;
}

void HeadlessDispatcher::KillTimer(WindowHandle window, std::uint32_t tag) {
  TimerId id = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find({window, tag});
    if (it == timers_.end()) return;
    id = it->second.clockTimer;
    timers_.erase(it);
    // Ticks of this timer that are still queued are dropped as well, so a tick queued before the
    // kill is not delivered.
    std::erase_if(queue_, [&](const Item& item) {
      return item.window == window && item.message.id == kTimerMessage &&
             item.message.wParam == static_cast<std::int64_t>(tag);
    });
  }
  clock_.CancelTimer(id);
}

void HeadlessDispatcher::OnTimer(TimerKey key) {
  std::lock_guard lock(mutex_);
  auto it = timers_.find(key);
  // Coalesces ticks: while one is queued and unhandled, further ones are dropped, so a 10 ms timer
  // on a dispatcher busy for 50 ms yields one tick, not five.
  if (it == timers_.end() || it->second.queued) return;
  it->second.queued = true;
  Message tick;
  tick.id = kTimerMessage;
  tick.wParam = key.second;
  queue_.push_back(Item{key.first, std::move(tick), {}});
  queued_.notify_all();
}

void HeadlessDispatcher::Handle(Item& item) {
  // Tasks run directly, outside the lock.
  if (item.task) {
    item.task();
    return;
  }
  std::shared_ptr<Handler> handler;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(item.window);
    // A message for a window unregistered after the message was popped is dropped.
    if (it == windows_.end()) return;
    handler = it->second;
    if (item.message.id == kTimerMessage) {
      auto timer = timers_.find({item.window, static_cast<std::uint32_t>(item.message.wParam)});
      if (timer == timers_.end()) return;
      // The flag is cleared before the handler runs so the next tick can queue while the handler
      // is still busy; a tick whose timer was killed meanwhile is dropped.
      timer->second.queued = false;
    }
  }
  (*handler)(item.message);
}

std::size_t HeadlessDispatcher::ProcessPending() {
  std::size_t budget;
  {
    std::lock_guard lock(mutex_);
    // Only the items queued at the start are handled, so items posted by handlers wait for the
    // next call and a handler that keeps reposting cannot hold this loop forever.
    budget = queue_.size();
  }
  std::size_t handled = 0;
  while (handled < budget) {
    Item item;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    Handle(item);
    ++handled;
  }
  return handled;
}

void HeadlessDispatcher::PumpWait(std::int64_t ms, std::stop_token stop) {
  // Off the dispatcher thread nothing is pumped; the call only sleeps.
  if (!IsDispatcherThread()) {
    SleepUnlessStopped(clock_, ms, activation_.Token(), stop);
    return;
  }
  ProcessPending();
  if (ms <= 0) return;
  const std::int64_t start = clock_.NowMs();
  for (;;) {
    if (activation_.Deactivated() || stop.stop_requested()) return;
    const std::int64_t left = ms - (clock_.NowMs() - start);
    if (left <= 0) return;
    // Sleeps in slices of at most 15 ms and handles the queue between them; with a manual clock on
    // its driving thread each slice moves the clock forward instead.
    clock_.SleepFor(std::min<std::int64_t>(left, 15), stop);
    ProcessPending();
  }
}

void HeadlessDispatcher::Run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (quit_) {
        // quit_ is reset so a later Run starts fresh.
        quit_ = false;
        return;
      }
      // With a real clock the loop waits up to 15 ms for a post. A manual clock never moves on its
      // own, so there the loop instead sleeps on the clock when nothing was handled, which on the
      // driving thread advances it by 15 ms and fires due timers.
      if (queue_.empty() && !clock_.IsManual()) {
        queued_.wait_for(lock, std::chrono::milliseconds(15));
      }
    }
    if (ProcessPending() == 0 && clock_.IsManual()) clock_.SleepFor(15);
  }
}

void HeadlessDispatcher::Quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  // Wakes Run from its wait so it sees quit_ at once.
  queued_.notify_all();
}

}  // namespace sorbex::platform

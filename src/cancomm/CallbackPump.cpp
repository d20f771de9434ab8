/*
 * Runs one worker thread that calls the host's callback for each kind of queued item that is due,
 * checking the kinds in the order PDO, emergency, event. Push appends an item under the mutex,
 * marks its kind due and wakes the loop. The callback drains its own queue through the Pop calls,
 * which count what it took. After each call the loop marks the kind due again only if items remain
 * and that count rose.
 */
#include "cancomm/CallbackPump.h"

#include "cancomm/ZvApi.h"

namespace sorbex::cancomm {

CallbackPump::~CallbackPump() { Stop(); }

void CallbackPump::SetCallbacks(const std::array<Callback, kKinds>& callbacks) {
  std::lock_guard lock(mutex_);
  callbacks_ = callbacks;
  // Items queued before the callbacks were known are due now.
  due_[kPdo] = !pdos_.empty();
  due_[kEmcy] = !emcys_.empty();
  due_[kEvent] = !events_.empty();
  wake_.notify_all();
}

void CallbackPump::Start() {
  std::lock_guard lock(mutex_);
  if (running_) return;
  running_ = true;
  // Loop records threadId_ itself once it holds the mutex; until then OnPumpThread and WaitIdle
  // see a default id.
  thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
}

void CallbackPump::Stop() {
  std::jthread thread;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    thread_.request_stop();
    wake_.notify_all();
    // A callback that stops its own pump cannot join its own thread, so only the stop request is
    // left and Loop ends after that callback returns.
    if (std::this_thread::get_id() == threadId_) return;
    thread = std::move(thread_);
  }
  // Joined outside the mutex because Loop needs it to finish its current step.
  thread.join();
  std::lock_guard lock(mutex_);
  running_ = false;
  idle_.notify_all();
}

bool CallbackPump::OnPumpThread() const {
  std::lock_guard lock(mutex_);
  return running_ && std::this_thread::get_id() == threadId_;
}

int CallbackPump::DueLocked() const {
  for (int kind = 0; kind < kKinds; ++kind) {
    if (due_[kind] && callbacks_[kind] != nullptr) return kind;
  }
  return -1;
}

bool CallbackPump::IdleLocked() const { return !running_ || (!inCallback_ && DueLocked() < 0); }

void CallbackPump::WaitIdle() {
  std::unique_lock lock(mutex_);
  // On the pump thread, waiting would wait for the very callback that is calling, so it returns at
  // once.
  if (running_ && std::this_thread::get_id() == threadId_) return;
  idle_.wait(lock, [&] { return IdleLocked() || thread_.get_stop_token().stop_requested(); });
}

void CallbackPump::Loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  threadId_ = std::this_thread::get_id();
  while (!stop.stop_requested()) {
    const int kind = DueLocked();
    if (kind < 0) {
      // Wakes WaitIdle callers before sleeping; the wait also ends when Stop requests through the
      // token.
      idle_.notify_all();
      wake_.wait(lock, stop, [&] { return DueLocked() >= 0; });
      continue;
    }
    due_[kind] = false;
    const std::uint64_t before = taken_[kind];
    const Callback callback = callbacks_[kind];
    // inCallback_ keeps WaitIdle blocked while the callback runs with the mutex released, which
    // lets the callback push and pop.
    inCallback_ = true;
    lock.unlock();
    callback();
    lock.lock();
    inCallback_ = false;
    const bool left = (kind == kPdo && !pdos_.empty()) || (kind == kEmcy && !emcys_.empty()) ||
                      (kind == kEvent && !events_.empty());
    // Example: a PDO callback that pops 3 of 5 items leaves 2 with taken_ raised, so it is due
    // again; one that pops nothing waits for the next push.
    if (left && taken_[kind] > before) due_[kind] = true;
  }
  inCallback_ = false;
  idle_.notify_all();
}

template <typename T>
void CallbackPump::PushLocked(std::deque<T>& queue, const T& item, Kind kind) {
  // A full queue drops its oldest item. For the PDO and emergency queues, an overrun event names
  // the queue in data1 (1 for PDO, 2 for emergency). An overflowing event queue drops silently,
  // because reporting it would add to that same queue.
  if (queue.size() >= kQueueLimit) {
    queue.pop_front();
    if (kind != kEvent) {
      events_.push_back(EventItem{ZV_EVENT_QUEUE_OVERRUN, 0, static_cast<std::uint8_t>(kind + 1), 0});
      due_[kEvent] = true;
    }
  }
  queue.push_back(item);
  due_[kind] = true;
  wake_.notify_all();
}

void CallbackPump::Push(const PdoItem& item) {
  std::lock_guard lock(mutex_);
  PushLocked(pdos_, item, kPdo);
}

void CallbackPump::Push(const EmcyItem& item) {
  std::lock_guard lock(mutex_);
  PushLocked(emcys_, item, kEmcy);
}

void CallbackPump::Push(const EventItem& item) {
  std::lock_guard lock(mutex_);
  PushLocked(events_, item, kEvent);
}

template <typename T>
std::optional<T> CallbackPump::PopFrom(std::deque<T>& queue, Kind kind) {
  std::lock_guard lock(mutex_);
  if (queue.empty()) return std::nullopt;
  T item = queue.front();
  queue.pop_front();
  // Loop compares this count before and after a callback to tell whether the callback made
  // progress.
  ++taken_[kind];
  return item;
}

std::optional<PdoItem> CallbackPump::PopPdo() { return PopFrom(pdos_, kPdo); }
std::optional<EmcyItem> CallbackPump::PopEmcy() { return PopFrom(emcys_, kEmcy); }
std::optional<EventItem> CallbackPump::PopEvent() { return PopFrom(events_, kEvent); }

}  // namespace sorbex::cancomm

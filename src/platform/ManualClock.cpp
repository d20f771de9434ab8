/*
 * Implements a clock whose time moves only through AdvanceUs, and through SleepFor on the driving
 * thread. Timers and sleeping threads share mutex_ and the moved_ condition; each advance runs due
 * timers one at a time with the lock released and notifies moved_, which wakes sleepers whose
 * deadlines were reached and CancelTimer calls waiting for a callback to finish.
 */
#include "platform/ManualClock.h"

#include <limits>

namespace sorbex::platform {

ManualClock::ManualClock(DateTime wallStart)
    : wallStartUs_(wallStart.ToEpochSeconds() * 1'000'000 + wallStart.millisecond * 1000), driver_(std::this_thread::get_id()) {}

std::int64_t ManualClock::NowUs() const {
  std::lock_guard lock(mutex_);
  return nowUs_;
}

DateTime ManualClock::WallNow() const {
  const std::int64_t us = wallStartUs_ + NowUs();
  return DateTime::FromEpochSeconds(us / 1'000'000, static_cast<int>(us / 1000 % 1000));
}

void ManualClock::SetDrivingThread(std::thread::id id) {
  std::lock_guard lock(mutex_);
  driver_ = id;
}

bool ManualClock::SleepFor(std::int64_t ms, std::stop_token stop) {
  if (ms <= 0) return !stop.stop_requested();
  bool driving;
  {
    std::lock_guard lock(mutex_);
    driving = std::this_thread::get_id() == driver_;
  }
  // The driving thread cannot wait for anyone else to move the clock, so its sleep is itself the
  // advance, with due timers run on this thread.
  if (driving) {
    AdvanceUs(ms * 1000);
    return !stop.stop_requested();
  }
  std::unique_lock lock(mutex_);
  const std::int64_t deadline = nowUs_ + ms * 1000;
  const std::uint64_t key = nextSleeper_++;
  // Sleepers are registered so ThreadsWaitingOnTime can count them; the wait returns false when
  // stop is requested before the deadline.
  sleepers_.emplace(key, Sleeper{deadline, &stop});
  const bool reached = moved_.wait(lock, stop, [&] { return nowUs_ >= deadline; });
  sleepers_.erase(key);
  return reached;
}

int ManualClock::ThreadsWaitingOnTime() const {
  std::lock_guard lock(mutex_);
  int waiting = 0;
  for (const auto& [key, sleeper] : sleepers_) {
    // A sleeper whose deadline has passed is about to wake and one whose stop was requested will
    // wake, so neither counts.
    if (sleeper.deadlineUs > nowUs_ && !sleeper.stop->stop_requested()) ++waiting;
  }
  return waiting;
}

bool ManualClock::DriveWorkers(const std::function<int()>& running, std::int64_t maxMs,
                               const std::function<void()>& beforeStep) {
  // About a tenth of a second of yields before a step is forced: enough for any runnable worker.
  constexpr int kPatience = 100'000;
  std::int64_t steps = 0;
  int spins = 0;
  while (running() > 0) {
    if (steps >= maxMs) return false;
    // A step is taken once every running worker waits on time, or after kPatience yields without
    // that happening.
    if (ThreadsWaitingOnTime() >= running() || ++spins > kPatience) {
      if (beforeStep) beforeStep();
      Advance(1);
      ++steps;
      spins = 0;
    }
    std::this_thread::yield();
  }
  return true;
}

TimerId ManualClock::AddTimer(std::int64_t delayMs, std::int64_t periodMs, Callback cb) {
  std::lock_guard lock(mutex_);
  const TimerId id = nextId_++;
  // A negative delay or period counts as 0, and period 0 makes a one-shot timer. Ids start at 1,
  // so 0 stays free to mean none.
  timers_.emplace(id, Timer{nowUs_ + std::max<std::int64_t>(delayMs, 0) * 1000,
                            std::max<std::int64_t>(periodMs, 0) * 1000, std::move(cb)});
  return id;
}

void ManualClock::CancelTimer(TimerId id) {
  std::unique_lock lock(mutex_);
  timers_.erase(id);
  // A callback cancelling itself must not wait for itself.
  if (running_ == id && runningThread_ != std::this_thread::get_id()) {
    // Otherwise waits until the running callback returns, so once this call returns the callback
    // is neither running nor due again.
    moved_.wait(lock, [&] { return running_ != id; });
  }
}

void ManualClock::AdvanceUs(std::int64_t us) {
  // advanceMutex_ keeps two advances from interleaving while mutex_ is released around callbacks.
  std::lock_guard advancing(advanceMutex_);
  std::unique_lock lock(mutex_);
  const std::int64_t target = nowUs_ + std::max<std::int64_t>(us, 0);
  for (;;) {
    TimerId next = 0;
    std::int64_t due = std::numeric_limits<std::int64_t>::max();
    for (const auto& [id, timer] : timers_) {
      // Strict < picks the earliest due time, and the lowest id among equal ones.
      if (timer.dueUs < due) {
        due = timer.dueUs;
        next = id;
      }
    }
    if (next == 0 || due > target) break;
    // With a 5 ms period, a timer due at 5 ms and an advance of 12 ms from 0, it fires at 5 and 10
    // and the clock ends at 12.
    nowUs_ = std::max(nowUs_, due);
    Timer& timer = timers_.at(next);
    // The callback is copied and the timer rescheduled or erased before the lock is released, so
    // the callback may cancel or add timers.
    Callback cb = timer.cb;
    if (timer.periodUs > 0) {
      timer.dueUs += timer.periodUs;
    } else {
      timers_.erase(next);
    }
    running_ = next;
    runningThread_ = std::this_thread::get_id();
    moved_.notify_all();
    lock.unlock();
    cb();
    lock.lock();
    running_ = 0;
    moved_.notify_all();
  }
  // Time reaches the target even when no timer fell due on the way.
  nowUs_ = target;
  moved_.notify_all();
}

}  // namespace sorbex::platform

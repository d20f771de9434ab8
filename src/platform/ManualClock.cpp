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
  if (driving) {
    AdvanceUs(ms * 1000);
    return !stop.stop_requested();
  }
  std::unique_lock lock(mutex_);
  const std::int64_t deadline = nowUs_ + ms * 1000;
  return moved_.wait(lock, stop, [&] { return nowUs_ >= deadline; });
}

TimerId ManualClock::AddTimer(std::int64_t delayMs, std::int64_t periodMs, Callback cb) {
  std::lock_guard lock(mutex_);
  const TimerId id = nextId_++;
  timers_.emplace(id, Timer{nowUs_ + std::max<std::int64_t>(delayMs, 0) * 1000,
                            std::max<std::int64_t>(periodMs, 0) * 1000, std::move(cb)});
  return id;
}

void ManualClock::CancelTimer(TimerId id) {
  std::unique_lock lock(mutex_);
  timers_.erase(id);
  // A callback cancelling itself must not wait for itself.
  if (running_ == id && runningThread_ != std::this_thread::get_id()) {
    moved_.wait(lock, [&] { return running_ != id; });
  }
}

void ManualClock::AdvanceUs(std::int64_t us) {
  std::lock_guard advancing(advanceMutex_);
  std::unique_lock lock(mutex_);
  const std::int64_t target = nowUs_ + std::max<std::int64_t>(us, 0);
  for (;;) {
    TimerId next = 0;
    std::int64_t due = std::numeric_limits<std::int64_t>::max();
    for (const auto& [id, timer] : timers_) {
      if (timer.dueUs < due) {
        due = timer.dueUs;
        next = id;
      }
    }
    if (next == 0 || due > target) break;
    nowUs_ = std::max(nowUs_, due);
    Timer& timer = timers_.at(next);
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
  nowUs_ = target;
  moved_.notify_all();
}

}  // namespace sorbex::platform

/*
 * Runs the process clock as steady-clock time since construction multiplied by the speed, and
 * serves timers from one background thread that AddTimer starts the first time. RealDeadline turns
 * a clock time back into a steady instant, so waits end at the right real moment. AddTimer and
 * CancelTimer bump changes_ and notify changed_ so that TimerLoop picks the earliest timer again.
 * TimerLoop runs each callback with the lock released and names it in running_, so CancelTimer can
 * wait for it.
 */
#include "platform/RealClock.h"

#include <ctime>
#include <limits>
#include <stdexcept>

#include "platform/ClockSpeed.h"
#include "platform/TextCodec.h"

namespace sorbex::platform {

RealClock::RealClock(double speed) : speed_(speed), start_(Steady::now()) {
  // The negated range test also refuses NaN, because every comparison with NaN is false.
  if (!(speed >= kMinClockSpeed && speed <= kMaxClockSpeed)) {
    throw std::invalid_argument("Clock speed " + FormatG(speed) + " is outside " + FormatG(kMinClockSpeed) + " to " +
                                FormatG(kMaxClockSpeed));
  }
  const auto sys = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(sys);
  std::tm local{};
  localtime_r(&t, &local);
  // Wall time is fixed once here, as epoch seconds plus the zone's offset (tm_gmtoff); later the
  // steady clock alone moves it.
  wallStartSeconds_ = static_cast<std::int64_t>(t) + local.tm_gmtoff;
  wallStartMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count() % 1000;
}

RealClock::~RealClock() {
  timerThread_.request_stop();
  {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
}

std::int64_t RealClock::NowUs() const {
  // At speed 2, 1.5 real seconds give 3 000 000 clock microseconds.
  const auto real = std::chrono::duration<double, std::micro>(Steady::now() - start_).count();
  return static_cast<std::int64_t>(real * speed_);
}

DateTime RealClock::WallNow() const {
  // With wallStartMs_ 900 and 250 ms elapsed, ms is 1150: one second carries into the seconds and
  // 150 stays.
  const std::int64_t ms = NowUs() / 1000 + wallStartMs_;
  return DateTime::FromEpochSeconds(wallStartSeconds_ + ms / 1000, static_cast<int>(ms % 1000));
}

RealClock::Steady::time_point RealClock::RealDeadline(std::int64_t clockUs) const {
  const double realUs = static_cast<double>(clockUs) / speed_;
  return start_ + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double, std::micro>(realUs));
}

bool RealClock::SleepFor(std::int64_t ms, std::stop_token stop) {
  if (ms <= 0) return !stop.stop_requested();
  const auto deadline = RealDeadline(NowUs() + ms * 1000);
  std::unique_lock lock(mutex_);
  // Only a stop request ends the wait early; timer changes also notify, hence the loop.
  while (!stop.stop_requested()) {
    // The predicate is never true, so this wait never reports success; a stop or the deadline ends
    // the loop, and a timer change only wakes it to wait again.
    if (changed_.wait_until(lock, stop, deadline, [] { return false; }) || Steady::now() >= deadline) {
      break;
    }
  }
  return !stop.stop_requested();
}

TimerId RealClock::AddTimer(std::int64_t delayMs, std::int64_t periodMs, Callback cb) {
  std::lock_guard lock(mutex_);
  const TimerId id = nextId_++;
  // Negative values clamp to zero; a zero period makes a one-shot timer, and a zero delay makes it
  // due at once.
  timers_.emplace(id, Timer{NowUs() + std::max<std::int64_t>(delayMs, 0) * 1000,
                            std::max<std::int64_t>(periodMs, 0) * 1000, std::move(cb)});
  ++changes_;
  if (!timerThread_.joinable()) {
    timerThread_ = std::jthread([this](std::stop_token stop) { TimerLoop(stop); });
  }
  changed_.notify_all();
  return id;
}

void RealClock::CancelTimer(TimerId id) {
  std::unique_lock lock(mutex_);
  timers_.erase(id);
  ++changes_;
  // The wait is skipped on the timer thread itself, since that thread would be waiting for its own
  // callback to return.
  if (running_ == id && std::this_thread::get_id() != timerThreadId_) {
    changed_.wait(lock, [&] { return running_ != id; });
  }
}

void RealClock::TimerLoop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  timerThreadId_ = std::this_thread::get_id();
  while (!stop.stop_requested()) {
    TimerId next = 0;
    std::int64_t due = std::numeric_limits<std::int64_t>::max();
    for (const auto& [id, timer] : timers_) {
      if (timer.dueUs < due) {
        due = timer.dueUs;
        next = id;
      }
    }
    // A timer added or cancelled meanwhile may change what is due next.
    const std::uint64_t seen = changes_;
    if (next == 0) {
      changed_.wait(lock, stop, [&] { return changes_ != seen; });
      continue;
    }
    if (NowUs() < due) {
      changed_.wait_until(lock, stop, RealDeadline(due), [&] { return changes_ != seen; });
      continue;
    }
    Timer& timer = timers_.at(next);
    // The copy stays valid while a one-shot timer is erased, or the map changes, during the call.
    Callback cb = timer.cb;
    if (timer.periodUs > 0) {
      // A late timer does not try to catch up with a burst of calls.
      timer.dueUs = std::max(timer.dueUs + timer.periodUs, NowUs());
    } else {
      timers_.erase(next);
    }
    running_ = next;
    lock.unlock();
    cb();
    lock.lock();
    running_ = 0;
    // Wakes CancelTimer callers that are waiting for running_ to clear.
    changed_.notify_all();
  }
}

}  // namespace sorbex::platform

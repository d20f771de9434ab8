#pragma once
// Record types that drivers fill from their bus events and the rest of the option reads: the
// coilset thermometer's latest reading with the temperature tracker's accumulators, and the
// scan-capture buffer. The events run on the bus library's thread; every record here may be read
// from any thread.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace sorbex::bus {

// The coilset thermometer record and the temperature tracker, under the shared measurement lock.
struct ThermometerState {
  float value = 0;
  int status = 0;
  double timeStamp = 0;  // of the latest reading above 0
  bool collecting = false;
  double sum = 0;
  int count = 0;
  float minimum = 1e8f;
  float maximum = -1e8f;
};

class CoilThermometerRecord {
 public:
  // The shared measurement lock (the temperature tracker takes it too).
  std::mutex& MeasurementLock() { return lock_; }
  // Runs f with the state under the measurement lock.
  template <typename F>
  auto Locked(F&& f) {
    std::lock_guard lock(lock_);
    return f(state_);
  }
  ThermometerState Snapshot() const {
    std::lock_guard lock(lock_);
    return state_;
  }

 private:
  mutable std::mutex lock_;
  ThermometerState state_;
};

// A capture buffer: entries are written before the count that publishes them, so a reader that
// loads Count() sees every entry below it whole.
template <typename Entry>
class CaptureBuffer {
 public:
  static constexpr std::size_t kCapacity = 5000;

  CaptureBuffer() : entries_(std::make_unique<Entry[]>(kCapacity)) {}
  // False when full (the entry is dropped).
  bool Append(const Entry& entry) {
    std::lock_guard lock(writer_);
    const std::size_t n = count_.load(std::memory_order_relaxed);
    if (n >= kCapacity) return false;
    entries_[n] = entry;
    count_.store(n + 1, std::memory_order_release);
    return true;
  }
  std::size_t Count() const { return count_.load(std::memory_order_acquire); }
  // Only for i below a Count() read before, and not across a Reset.
  const Entry& At(std::size_t i) const { return entries_[i]; }
  std::vector<Entry> Copy() const {
    std::lock_guard lock(writer_);
    const std::size_t n = count_.load(std::memory_order_relaxed);
    return std::vector<Entry>(entries_.get(), entries_.get() + n);
  }
  void Reset() {
    std::lock_guard lock(writer_);
    count_.store(0, std::memory_order_release);
  }

 private:
  mutable std::mutex writer_;
  std::unique_ptr<Entry[]> entries_;
  std::atomic<std::size_t> count_{0};
};

}  // namespace sorbex::bus

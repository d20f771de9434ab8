/*
 * Tracks which threads are inside a delivery: Enter records the thread only while the gate is
 * open, Leave removes one record and wakes any waiting Close, and Close shuts the gate and then
 * waits.
 */
#include "cancomm/DeliveryGate.h"

#include <algorithm>

namespace sorbex::cancomm {

bool DeliveryGate::Enter() {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  inside_.push_back(std::this_thread::get_id());
  return true;
}

void DeliveryGate::Leave() {
  std::lock_guard lock(mutex_);
  auto it = std::find(inside_.begin(), inside_.end(), std::this_thread::get_id());
  if (it != inside_.end()) inside_.erase(it);
  left_.notify_all();
}

void DeliveryGate::Close() {
  std::unique_lock lock(mutex_);
  open_ = false;
  const auto self = std::this_thread::get_id();
  // The calling thread's own entries are excused, so closing from inside a delivery does not wait
  // on itself.
  left_.wait(lock, [&] { return std::all_of(inside_.begin(), inside_.end(), [&](auto id) { return id == self; }); });
}

bool DeliveryGate::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace sorbex::cancomm

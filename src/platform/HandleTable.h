#pragma once
// 32-bit handles handed across interfaces: numbers from a counter, looked up in a map, never
// pointers. Thread-safe.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace sorbex::platform {

template <typename T>
class HandleTable {
 public:
  explicit HandleTable(std::int32_t first = 1) : next_(first) {}

  // A handle not in use (and never 0), for value.
  std::int32_t Add(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    while (next_ == 0 || items_.contains(next_)) Bump();
    const std::int32_t handle = next_;
    Bump();
    items_.emplace(handle, std::move(value));
    return handle;
  }
  std::shared_ptr<T> Find(std::int32_t handle) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(handle);
    return it == items_.end() ? nullptr : it->second;
  }
  std::shared_ptr<T> Remove(std::int32_t handle) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(handle);
    if (it == items_.end()) return nullptr;
    auto value = std::move(it->second);
    items_.erase(it);
    return value;
  }
  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  void Bump() { next_ = next_ == INT32_MAX ? 1 : next_ + 1; }

  mutable std::mutex mutex_;
  std::int32_t next_;
  std::map<std::int32_t, std::shared_ptr<T>> items_;
};

}  // namespace sorbex::platform

#pragma once
// Lets a receiver be switched off safely while deliveries may be running on another thread.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sorbex::cancomm {

class DeliveryGate {
 public:
  // True when the gate is open; the caller then runs its delivery and calls Leave.
  bool Enter();
  void Leave();
  // Closes the gate and waits for running deliveries, except one on the calling thread.
  void Close();
  bool IsOpen() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable left_;
  bool open_ = true;
  std::vector<std::thread::id> inside_;
};

}  // namespace sorbex::cancomm

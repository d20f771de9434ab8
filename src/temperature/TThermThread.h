#pragma once
// The coilset thermometer's worker thread: owned, started once the thermometer is in use, and
// stopped and joined before anything it reaches goes. Each of its waits ends at the stop request
// and at deactivation.
#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/Clock.h"

namespace sorbex::temperature {

class TThermThread {
 public:
  static constexpr std::int64_t kPeriodMs = 266;
  static constexpr std::int64_t kStartPollMs = 50;

  // step runs every kPeriodMs once started; what it throws goes to onException and the loop goes on.
  TThermThread(platform::Clock& clock, std::stop_token deactivation, std::function<void()> step,
               std::function<void(const std::string&)> onException);
  // Stops and joins.
  ~TThermThread();
  TThermThread(const TThermThread&) = delete;
  TThermThread& operator=(const TThermThread&) = delete;

  // ThermStart: the loop begins.
  void Start() { thermStart_.store(true); }
  // Asks the loop to end and waits for it (never from the thread itself).
  void Stop();
  bool Alive() const { return alive_.load(); }
  // The thread's identifier as the trace shows it.
  std::string IdText() const { return idText_; }

 private:
  void Execute(std::stop_token stop);

  platform::Clock& clock_;
  std::stop_token deactivation_;
  std::function<void()> step_;
  std::function<void(const std::string&)> onException_;
  std::atomic<bool> thermStart_{false};
  std::atomic<bool> alive_{false};
  std::string idText_;
  std::jthread thread_;
};

}  // namespace sorbex::temperature

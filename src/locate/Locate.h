#pragma once
// The locate thread: serves the centring requests of the sequence's centring command (touchdown,
// scans, a defined centre, a move, homing) one at a time, off the user-interface thread. It idles
// on its wake event (25 ms bound) and ends at its stop token and at deactivation.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

#include "locate/CenterSample.h"
#include "locate/LocateContext.h"
#include "platform/WakeEvent.h"

namespace sorbex::locate {

// What a request carries: the centring command's method and location, its AC scan drive, and the
// automatic re-centring set-up it leaves for the runs.
struct LocateCommand {
  int method = 0;
  double location = 0;
  ScanDrive drive;
  double autoCenter = 0;
  double deltaTime = 0;
  double deltaTemperature = 0;
  double deltaField = 0;
};

class TLocate {
 public:
  static constexpr std::int64_t kIdleMs = 25;
  // The hold-off tag the locate thread releases the sequence with.
  static constexpr double kReleaseTag = 3.1;

  explicit TLocate(LocateContext ctx);
  // Stops and joins.
  ~TLocate();
  TLocate(const TLocate&) = delete;
  TLocate& operator=(const TLocate&) = delete;

  void Start();
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // Any thread: stores the command, raises the request and wakes the thread.
  void Request(const LocateCommand& command);
  // Any thread: cancels the operation being served (the centring command's abort); the thread
  // goes on serving later requests.
  void Cancel();
  // A request is waiting or being served.
  bool Busy() const { return request_.load() || serving_.load(); }
  // The status of the last request served; -1 before the first.
  int LastResult() const { return lastResult_.load(); }

 private:
  void Execute(std::stop_token stop);
  int Serve(const LocateCommand& command, std::stop_token stop);
  void Finish(const LocateCommand& command, int result);
  void Status(int level, const std::string& text) const;

  LocateContext ctx_;
  platform::WakeEvent wake_;
  std::atomic<bool> request_{false};
  std::atomic<bool> serving_{false};
  std::atomic<int> lastResult_{-1};
  mutable std::mutex commandMutex_;
  LocateCommand command_;
  std::stop_source* operation_ = nullptr;  // the one being served, under commandMutex_
  std::jthread thread_;
};

}  // namespace sorbex::locate

#pragma once
// The library's own thread and the queues it drains through the host's callbacks: process data,
// emergencies and network events. A callback is called while its queue holds items it has not seen;
// it takes them itself. A callback that returns without taking anything is called again only when
// a new item arrives, so it cannot spin.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace sorbex::cancomm {

struct PdoItem {
  std::uint8_t node = 0;
  std::uint8_t pdo = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, 8> data{};
  double timeStamp = 0;
  bool operator==(const PdoItem&) const = default;
};

struct EmcyItem {
  std::uint8_t node = 0;
  std::uint16_t errorCode = 0;
  std::uint8_t description = 0;
  std::array<std::uint8_t, 5> data{};
  bool operator==(const EmcyItem&) const = default;
};

struct EventItem {
  std::uint8_t event = 0;
  std::uint8_t node = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  bool operator==(const EventItem&) const = default;
};

class CallbackPump {
 public:
  using Callback = void (*)();
  enum Kind { kPdo, kEmcy, kEvent, kSync, kKinds };
  // Past this many items a queue drops its oldest and reports an overrun event.
  static constexpr std::size_t kQueueLimit = 4096;

  CallbackPump() = default;
  ~CallbackPump();
  CallbackPump(const CallbackPump&) = delete;
  CallbackPump& operator=(const CallbackPump&) = delete;

  void SetCallbacks(const std::array<Callback, kKinds>& callbacks);
  void Start();
  // Joins the thread; from the pump's own thread it only asks it to end.
  void Stop();
  bool OnPumpThread() const;
  // Blocks until no callback runs and none is due (returns at once when the thread is not running).
  void WaitIdle();

  void Push(const PdoItem& item);
  void Push(const EmcyItem& item);
  void Push(const EventItem& item);
  std::optional<PdoItem> PopPdo();
  std::optional<EmcyItem> PopEmcy();
  std::optional<EventItem> PopEvent();

 private:
  template <typename T>
  void PushLocked(std::deque<T>& queue, const T& item, Kind kind);
  template <typename T>
  std::optional<T> PopFrom(std::deque<T>& queue, Kind kind);
  bool IdleLocked() const;
  int DueLocked() const;
  void Loop(std::stop_token stop);

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::array<Callback, kKinds> callbacks_{};
  std::array<bool, kKinds> due_{};
  std::array<std::uint64_t, kKinds> taken_{};
  std::deque<PdoItem> pdos_;
  std::deque<EmcyItem> emcys_;
  std::deque<EventItem> events_;
  bool running_ = false;
  bool inCallback_ = false;
  std::thread::id threadId_;
  std::jthread thread_;
};

}  // namespace sorbex::cancomm

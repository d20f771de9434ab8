#pragma once
// The CANopen master behind one board: NMT, one SDO client per node, process data by COB-ID,
// emergencies and the heartbeat consumer, over one transport. Received items go to the callback
// pump; SDO calls block the caller on the process clock (see ZvApi.h for the manual clock).
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <vector>

#include "cancomm/CallbackPump.h"
#include "cancomm/NodeWatch.h"
#include "cancomm/SdoClient.h"
#include "cancomm/Transport.h"
#include "platform/Clock.h"

namespace sorbex::cancomm {

class CanMaster {
 public:
  static constexpr std::int64_t kDefaultSdoTimeoutMs = 1000;
  static constexpr std::int64_t kWatchPeriodMs = 50;

  explicit CanMaster(std::unique_ptr<Transport> transport);
  ~CanMaster();
  CanMaster(const CanMaster&) = delete;
  CanMaster& operator=(const CanMaster&) = delete;

  // Ends every wait with ZV_BOARD_CLOSED, stops deliveries and joins the callback thread.
  void Close();
  CallbackPump& Pump() { return pump_; }

  // Time without an answer after which a transfer gives up (each answer restarts it).
  void SetSdoTimeoutMs(std::int64_t ms);

  SdoClient::Result Upload(int node, std::uint16_t index, std::uint8_t subindex, std::size_t capacity);
  SdoClient::Result Download(int node, std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t> data);

  std::int16_t SendNmt(std::uint8_t command, int node);
  std::int16_t WritePdo(int node, int pdo, std::span<const std::uint8_t, 8> data);
  void CreatePdo(int node, int pdo);

  void AddNode(int node, std::int64_t guardMs, std::int64_t lifeFactor);
  void DeleteNode(int node);
  std::int16_t SearchNode(int node);

 private:
  struct NodeSdo {
    explicit NodeSdo(int node) : client(node) {}
    SdoClient client;
    std::uint64_t nextTicket = 0;
    std::uint64_t serving = 0;
    std::int64_t lastActivityUs = 0;
  };

  SdoClient::Result Transfer(int node, const std::function<CanFrame(SdoClient&)>& start);
  // Sleeps on the process clock until woken, the deadline (µs) passes, or the board closes.
  void SleepLocked(std::unique_lock<std::mutex>& lock, std::int64_t deadlineUs);
  void WakeLocked();
  void OnFrame(const CanFrame& frame);
  void OnSdoResponse(int node, const CanFrame& frame);
  void OnWatchTimer();
  bool Send(const CanFrame& frame);

  std::unique_ptr<Transport> transport_;
  CallbackPump pump_;
  std::mutex mutex_;
  bool closed_ = false;
  std::stop_source wake_;
  double timeScale_;
  std::int64_t sdoTimeoutMs_;
  std::vector<std::unique_ptr<NodeSdo>> sdo_;
  std::array<std::bitset<5>, 128> pdos_{};
  NodeWatch watch_;
  platform::Clock* clock_;
  platform::TimerId watchTimer_ = 0;
};

}  // namespace sorbex::cancomm

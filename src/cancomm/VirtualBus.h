#pragma once
// The in-process CAN bus: the option's master and the emulated modules exchange frames through it on
// the process clock. Each frame is delivered to every other endpoint by a clock timer after the
// bus's delay (0 by default), so on a manual clock deliveries happen when the clock is advanced,
// in the order the frames were sent.
#include <atomic>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "cancomm/Transport.h"

namespace sorbex::cancomm {

class VirtualBus : public std::enable_shared_from_this<VirtualBus> {
 public:
  static std::shared_ptr<VirtualBus> Create();
  // The bus ZV_InitBoard uses when the host registered no transport.
  static std::shared_ptr<VirtualBus> ProcessBus();

  // A new endpoint on this bus.
  std::unique_ptr<Transport> Open();

  // Time each frame takes to arrive.
  void SetDelayMs(std::int64_t ms);
  std::int64_t DelayMs() const;
  // Extra time for the frames carrying one node's number: that module answers late.
  void SetNodeDelayMs(int node, std::int64_t ms);
  // A silent node is cut off: frames carrying its node number (its SDO, PDO, EMCY and heartbeat
  // frames, and the SDO and PDO frames sent to it) are lost.
  void SetNodeSilent(int node, bool silent);
  bool IsNodeSilent(int node) const;

  std::uint64_t FramesCarried() const { return carried_.load(); }

  VirtualBus(const VirtualBus&) = delete;
  VirtualBus& operator=(const VirtualBus&) = delete;
  ~VirtualBus();

 private:
  class PortCore;
  class Port;
  VirtualBus() = default;

  bool Carry(const CanFrame& frame, std::uint64_t from);
  void Deliver(const CanFrame& frame, std::uint64_t from);
  void Detach(std::uint64_t id);

  mutable std::mutex mutex_;
  std::uint64_t nextPort_ = 1;
  std::map<std::uint64_t, std::shared_ptr<PortCore>> ports_;
  std::int64_t delayMs_ = 0;
  std::map<int, std::int64_t> nodeDelayMs_;
  std::bitset<128> silent_;
  std::atomic<std::uint64_t> carried_{0};
};

}  // namespace sorbex::cancomm

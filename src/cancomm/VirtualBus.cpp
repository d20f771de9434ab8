/*
 * Each Open creates a Port that the caller owns and a PortCore that the bus keeps in its port map.
 * Port::Send hands the frame to Carry, which drops it for a silent node or schedules a one-shot
 * process-clock timer. When that timer fires, Deliver passes the frame to every other port's core.
 * Each core guards its receiver with a DeliveryGate, so closing a port waits out a running
 * delivery.
 */
#include "cancomm/VirtualBus.h"

#include <vector>

#include "cancomm/DeliveryGate.h"
#include "platform/Services.h"

namespace sorbex::cancomm {

class VirtualBus::PortCore {
 public:
  using Receiver = Transport::Receiver;

  void SetReceiver(Receiver receiver) {
    std::lock_guard lock(mutex_);
    // The receiver is held behind a shared pointer so Deliver can copy it and call it without
    // holding the mutex, even while SetReceiver replaces it.
    receiver_ = std::make_shared<Receiver>(std::move(receiver));
  }
  void Deliver(const CanFrame& frame) {
    if (!gate_.Enter()) return;
    std::shared_ptr<Receiver> receiver;
    {
      std::lock_guard lock(mutex_);
      receiver = receiver_;
    }
    // An unset or empty receiver drops the frame.
    if (receiver && *receiver) (*receiver)(frame);
    gate_.Leave();
  }
  void Close() { gate_.Close(); }

 private:
  std::mutex mutex_;
  std::shared_ptr<Receiver> receiver_;
  DeliveryGate gate_;
};

class VirtualBus::Port final : public Transport {
 public:
  Port(std::shared_ptr<VirtualBus> bus, std::uint64_t id, std::shared_ptr<PortCore> core)
      : bus_(std::move(bus)), id_(id), core_(std::move(core)) {}
  // Destroying a Port closes it, which detaches it and waits for any running delivery.
  ~Port() override { Port::Close(); }

  bool Send(const CanFrame& frame) override { return !closed_.load() && bus_->Carry(frame, id_); }
  void SetReceiver(Receiver receiver) override { core_->SetReceiver(std::move(receiver)); }
  void Close() override {
    // Only the first Close detaches and waits; later calls return at once.
    if (closed_.exchange(true)) return;
    // Detaching stops the bus from choosing this core, and frames already picked for it are
    // refused by the closed gate.
    bus_->Detach(id_);
    core_->Close();
  }

 private:
  std::shared_ptr<VirtualBus> bus_;
  std::uint64_t id_;
  std::shared_ptr<PortCore> core_;
  std::atomic<bool> closed_{false};
};

std::shared_ptr<VirtualBus> VirtualBus::Create() { return std::shared_ptr<VirtualBus>(new VirtualBus()); }

std::shared_ptr<VirtualBus> VirtualBus::ProcessBus() {
  // Created once, on first use, and kept for the life of the process.
  static const std::shared_ptr<VirtualBus> bus = Create();
  return bus;
}

VirtualBus::~VirtualBus() = default;

std::unique_ptr<Transport> VirtualBus::Open() {
  auto core = std::make_shared<PortCore>();
  std::uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = nextPort_++;
    ports_.emplace(id, core);
  }
  return std::make_unique<Port>(shared_from_this(), id, std::move(core));
}

void VirtualBus::SetDelayMs(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  delayMs_ = std::max<std::int64_t>(ms, 0);
}

std::int64_t VirtualBus::DelayMs() const {
  std::lock_guard lock(mutex_);
  return delayMs_;
}

void VirtualBus::SetNodeDelayMs(int node, std::int64_t ms) {
  std::lock_guard lock(mutex_);
  // A zero or negative extra delay removes the node's entry.
  if (ms <= 0) {
    nodeDelayMs_.erase(node);
  } else {
    nodeDelayMs_[node] = ms;
  }
}

void VirtualBus::SetNodeSilent(int node, bool silent) {
  // Out-of-range node numbers are ignored, and they read back as not silent.
  if (node < 1 || node > kMaxNode) return;
  std::lock_guard lock(mutex_);
  silent_.set(static_cast<std::size_t>(node), silent);
}

bool VirtualBus::IsNodeSilent(int node) const {
  if (node < 1 || node > kMaxNode) return false;
  std::lock_guard lock(mutex_);
  return silent_.test(static_cast<std::size_t>(node));
}

bool VirtualBus::Carry(const CanFrame& frame, std::uint64_t from) {
  std::int64_t delay;
  {
    std::lock_guard lock(mutex_);
    const int node = cob::NodeOf(frame.id);
    // A lost frame is still sent as far as the sender can tell.
    if (node != 0 && silent_.test(static_cast<std::size_t>(node))) return true;
    delay = delayMs_;
    // The node's delay adds to the bus delay, so 10 ms plus 40 ms for the node gives 50 ms.
    if (auto it = nodeDelayMs_.find(node); it != nodeDelayMs_.end()) delay += it->second;
  }
  carried_.fetch_add(1);
  // The timer holds only a weak pointer, so a pending frame does not keep the bus alive and is
  // dropped if the bus is gone.
  std::weak_ptr<VirtualBus> weak = weak_from_this();
  platform::ProcessClock().AddTimer(delay, 0, [weak, frame, from] {
    if (auto bus = weak.lock()) bus->Deliver(frame, from);
  });
  return true;
}

void VirtualBus::Deliver(const CanFrame& frame, std::uint64_t from) {
  // Targets are gathered under the lock and delivered after it is released, so receivers can send
  // or close ports without blocking on the bus mutex.
  std::vector<std::shared_ptr<PortCore>> targets;
  {
    std::lock_guard lock(mutex_);
    targets.reserve(ports_.size());
    for (const auto& [id, core] : ports_) {
      if (id != from) targets.push_back(core);
    }
  }
  for (const auto& core : targets) core->Deliver(frame);
}

void VirtualBus::Detach(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  ports_.erase(id);
}

}  // namespace sorbex::cancomm

#pragma once
// The heartbeat consumer: when each node was last heard, its NMT state, and the network events that
// follow from heartbeats, boot-ups and silence. Pure bookkeeping; its owner supplies the time.
#include <array>
#include <cstdint>
#include <vector>

#include "cancomm/CallbackPump.h"
#include "cancomm/CanFrame.h"

namespace sorbex::cancomm {

class NodeWatch {
 public:
  static constexpr std::int64_t kDefaultGuardMs = 500;
  static constexpr std::int64_t kDefaultLifeFactor = 3;

  // Starts watching node: lost after guardMs x lifeFactor without a heartbeat.
  void Add(int node, std::int64_t guardMs, std::int64_t lifeFactor, std::int64_t nowUs);
  void Remove(int node);
  bool IsWatched(int node) const { return nodes_[Slot(node)].watched; }

  // A heartbeat or boot-up frame (state 0) from node.
  std::vector<EventItem> OnHeartbeat(int node, std::uint8_t state, std::int64_t nowUs);
  // Nodes whose watch time ran out since the last check.
  std::vector<EventItem> Check(std::int64_t nowUs);

  // True when node was heard within its watch time (the default one for an unwatched node).
  bool HeardRecently(int node, std::int64_t nowUs) const;

 private:
  struct Node {
    bool watched = false;
    bool heard = false;
    bool lost = false;
    std::uint8_t state = 0;
    std::int64_t watchUs = kDefaultGuardMs * kDefaultLifeFactor * 1000;
    std::int64_t sinceUs = 0;  // last heartbeat, or when watching began
  };
  static std::size_t Slot(int node) { return static_cast<std::size_t>(node & 0x7F); }

  std::array<Node, 128> nodes_{};
};

}  // namespace sorbex::cancomm

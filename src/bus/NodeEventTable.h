#pragma once
// Which handler receives a node's bus events. The user-interface thread changes it while the bus
// callback thread reads it: every change publishes a new immutable table, and a reader keeps the
// handler it found alive until its dispatch returns, so a driver freed meanwhile is never used.
#include <map>
#include <memory>
#include <mutex>

#include "bus/NodeEvents.h"

namespace sorbex::bus {

class NodeEventTable {
 public:
  using Table = std::map<int, std::weak_ptr<NodeEvents>>;

  // Handlers are held weakly: the table never keeps a driver alive.
  void Set(int node, const std::shared_ptr<NodeEvents>& handler);
  // Clears node's entry while it is handler or has expired (another may have taken the node over).
  void Clear(int node, const NodeEvents* handler);
  std::shared_ptr<const Table> Snapshot() const;
  // The live handler of node in table, or null.
  static std::shared_ptr<NodeEvents> Find(const Table& table, int node);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Table> table_ = std::make_shared<const Table>();
};

}  // namespace sorbex::bus

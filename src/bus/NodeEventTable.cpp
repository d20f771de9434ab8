/*
 * Keeps a copy-on-write map from node number to weakly held handler. Set and Clear build a changed
 * copy under the mutex and swap it in, so a table handed out by Snapshot never changes. Find turns
 * an entry into a live handler or null.
 */
#include "bus/NodeEventTable.h"

namespace sorbex::bus {

void NodeEventTable::Set(int node, const std::shared_ptr<NodeEvents>& handler) {
  std::lock_guard lock(mutex_);
  auto next = std::make_shared<Table>(*table_);
  (*next)[node] = handler;
  table_ = std::move(next);
}

void NodeEventTable::Clear(int node, const NodeEvents* handler) {
  std::lock_guard lock(mutex_);
  const auto it = table_->find(node);
  if (it == table_->end()) return;
  // An expired entry is cleared too: its handler is gone, whoever asks.
  const std::shared_ptr<NodeEvents> current = it->second.lock();
  // A different live handler now owns the node, so its entry stays.
  if (current && current.get() != handler) return;
  auto next = std::make_shared<Table>(*table_);
  next->erase(node);
  table_ = std::move(next);
}

std::shared_ptr<const NodeEventTable::Table> NodeEventTable::Snapshot() const {
  std::lock_guard lock(mutex_);
  return table_;
}

std::shared_ptr<NodeEvents> NodeEventTable::Find(const Table& table, int node) {
  const auto it = table.find(node);
  return it == table.end() ? nullptr : it->second.lock();
}

}  // namespace sorbex::bus

/*
 * Keeps heartbeat bookkeeping for each node in a 128-slot table indexed by the low seven bits of
 * the node number. Add and Remove switch watching on and off. OnHeartbeat records each frame, and
 * Check marks overdue watched nodes as lost. Each of these two returns the events the caller
 * should raise.
 */
#include "cancomm/NodeWatch.h"

#include "cancomm/ZvApi.h"

namespace sorbex::cancomm {

void NodeWatch::Add(int node, std::int64_t guardMs, std::int64_t lifeFactor, std::int64_t nowUs) {
  Node& n = nodes_[Slot(node)];
  if (guardMs <= 0) guardMs = kDefaultGuardMs;
  if (lifeFactor <= 0) lifeFactor = kDefaultLifeFactor;
  n.watched = true;
  n.lost = false;
  // The watch time is in microseconds: the defaults of 500 ms times 3 give 1,500,000.
  n.watchUs = guardMs * lifeFactor * 1000;
  // A node that was already heard keeps its last heartbeat time, so adding a watch does not
  // restart its silence.
  if (!n.heard) n.sinceUs = nowUs;
}

void NodeWatch::Remove(int node) {
  Node& n = nodes_[Slot(node)];
  n.watched = false;
  n.lost = false;
}

std::vector<EventItem> NodeWatch::OnHeartbeat(int node, std::uint8_t state, std::int64_t nowUs) {
  Node& n = nodes_[Slot(node)];
  std::vector<EventItem> events;
  const auto id = static_cast<std::uint8_t>(node);
  const bool watched = n.watched;
  if (state == 0) {
    if (watched) events.push_back({ZV_EVENT_BOOTUP, id, 0, 0});
    // After boot-up a node is pre-operational.
    state = 0x7F;
  } else {
    if (watched && n.lost) events.push_back({ZV_EVENT_HEARTBEAT_RESUMED, id, state, 0});
    // A state change is reported only when an earlier heartbeat gave a state to compare with.
    if (watched && n.heard && state != n.state) events.push_back({ZV_EVENT_STATE_CHANGED, id, state, 0});
  }
  n.heard = true;
  n.lost = false;
  n.state = state;
  n.sinceUs = nowUs;
  return events;
}

std::vector<EventItem> NodeWatch::Check(std::int64_t nowUs) {
  std::vector<EventItem> events;
  // Slot 0 is skipped, so node 0 never raises a lost event.
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    Node& n = nodes_[i];
    // Lost is raised once per silence; the next heartbeat clears it.
    if (!n.watched || n.lost || nowUs - n.sinceUs <= n.watchUs) continue;
    n.lost = true;
    events.push_back({ZV_EVENT_HEARTBEAT_LOST, static_cast<std::uint8_t>(i), 0, 0});
  }
  return events;
}

bool NodeWatch::HeardRecently(int node, std::int64_t nowUs) const {
  const Node& n = nodes_[Slot(node)];
  return n.heard && nowUs - n.sinceUs <= n.watchUs;
}

}  // namespace sorbex::cancomm

#pragma once
// The four callbacks the bus library calls on its own thread, and the link they serve. The library's
// callbacks take no arguments, so the open link is registered here for the process (one link per
// option). Each hands a node's events to the handler the link holds for that node (NodeEvents).
#include <memory>

#include "bus/BusLink.h"

namespace sorbex::bus {

void OnProcessData();
void OnEmergency();
void OnNetworkEvent();
void OnSync();

// The link the callbacks serve; null clears it. Clearing only ends the link given.
void SetCallbackLink(std::shared_ptr<BusLink> link);
void ClearCallbackLink(const BusLink* link);

}  // namespace sorbex::bus

#pragma once
// The four callbacks the bus library calls on its own thread, and the link they serve. The library's
// callbacks take no arguments, so the open link is registered here for the process (one link per
// option). None of them blocks on the host: the oven's host commands go to the user-interface thread.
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

// The host status code of an oven status word 0 to 8; -1 for a larger word (no "$RESTAT" is sent).
int HostStatusCode(int statusWord);
// How long after a temperature was handed to the host the next one may follow, in seconds.
inline constexpr double kOvenSendIntervalS = 0.5;

}  // namespace sorbex::bus

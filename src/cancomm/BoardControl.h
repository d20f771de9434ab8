#pragma once
// What the host and the tests may ask of an open board beyond the ZV_* calls.
#include <cstdint>

namespace sorbex::cancomm {

// Time an SDO transfer waits for each answer of the node (1000 ms unless set). False for a bad handle.
bool SetSdoTimeoutMs(std::uint16_t handle, std::int64_t ms);
// The virtual bus's nodes answer in real time while the process clock may run faster: boards opened
// after this widen their SDO time-out and every node's heartbeat watch by scale (at least 1), so a
// busy machine's scheduling delays are not taken for silent nodes.
void SetRealTimeScale(double scale);
double RealTimeScale();
// Blocks until the board's callbacks have consumed what has arrived so far; returns at once on the
// callback thread or before ZV_InitInterface. For tests on the manual clock, after advancing it.
bool WaitCallbacksIdle(std::uint16_t handle);

}  // namespace sorbex::cancomm

/*
 * Hands the bus library's callbacks to the node handlers of the one registered BusLink. The link
 * sits in a process-wide slot under a mutex. Each callback copies the shared pointer, so the link
 * stays alive even if it is cleared mid-call. Each callback also snapshots the node event table,
 * then drains its library queue until a read fails, dispatching every item to the handler
 * registered for its node. The process-data, emergency and network callbacks swallow every
 * exception.
 */
#include "bus/BusCallbacks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "cancomm/ZvApi.h"

namespace sorbex::bus {
namespace {

std::mutex slotMutex;
// A function-local static, read and written only while slotMutex is held.
std::shared_ptr<BusLink>& Slot() {
  static std::shared_ptr<BusLink> link;
  return link;
}

// Returning a copy under the lock keeps the link alive for the whole callback, even if
// ClearCallbackLink runs meanwhile.
std::shared_ptr<BusLink> Current() {
  std::lock_guard lock(slotMutex);
  return Slot();
}

void TraceRxPdo(BusLink& link, int node, int pdo, int length, const std::array<std::uint8_t, 8>& data) {
  std::string text = "RxPDO Node " + std::to_string(node) + " pdo " + std::to_string(pdo) + " len " +
                     std::to_string(length) + " data ";
  // A reported length above 8 is clamped, so the loop never reads past the array.
  const int n = std::min(length, 8);
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ",";
    text += std::to_string(data[static_cast<std::size_t>(i)]);
  }
  link.Trace(services::kTraceSorbex, text);
}

}  // namespace

void SetCallbackLink(std::shared_ptr<BusLink> link) {
  std::lock_guard lock(slotMutex);
  Slot() = std::move(link);
}

// Clears only when the slot still holds this link, so a link closing late cannot drop a newer one
// that was registered after it.
void ClearCallbackLink(const BusLink* link) {
  std::lock_guard lock(slotMutex);
  if (Slot().get() == link) Slot().reset();
}

void OnProcessData() {
  try {
    const std::shared_ptr<BusLink> link = Current();
    if (!link) return;
    const std::uint16_t handle = link->Handle();
    const int acNode = link->Nodes().sorbex;
    // A snapshot, so handlers registered or removed during the loop do not change this batch.
    const auto table = link->Events().Snapshot();
    // The handlers that received process data, kept alive until they have heard the batch ended.
    std::vector<std::shared_ptr<NodeEvents>> received;
    for (;;) {
      std::uint8_t node = 0, pdo = 0, length = 0;
      std::array<std::uint8_t, 8> data{};  // fresh for every PDO: no bytes of an earlier one
      double timeStamp = 0;
      if (ZV_ReadPDOEx(handle, &node, &pdo, &length, data.data(), &timeStamp) != 0) break;
      // A non-zero operational state ends the batch early; handlers already reached still get
      // OnPdosRead below.
      if (link->OperationalState() != 0) break;
      if (node == acNode && link->TraceOn(services::kTraceSorbex)) TraceRxPdo(*link, node, pdo, length, data);
      std::shared_ptr<NodeEvents> handler = NodeEventTable::Find(*table, node);
      if (!handler) continue;
      handler->OnPdo(pdo, length, data, timeStamp);
      // Each handler is listed once, however many of its PDOs arrived.
      if (std::find(received.begin(), received.end(), handler) == received.end()) {
        received.push_back(std::move(handler));
      }
    }
    for (const auto& handler : received) handler->OnPdosRead();
  } catch (...) {
    // Nothing may leave a callback of the bus library.
  }
}

void OnEmergency() {
  try {
    const std::shared_ptr<BusLink> link = Current();
    if (!link) return;
    const std::uint16_t handle = link->Handle();
    const auto table = link->Events().Snapshot();
    std::uint8_t node = 0, description = 0;
    std::uint16_t errorCode = 0;
    std::array<std::uint8_t, 5> data{};
    // A result of 0 means an object was read, so the loop empties the emergency queue.
    while (ZV_GetEmergencyObj(handle, &node, &errorCode, &description, data.data()) == 0) {
      if (const auto handler = NodeEventTable::Find(*table, node)) handler->OnEmergency(errorCode, description, data);
    }
  } catch (...) {
  }
}

void OnNetworkEvent() {
  try {
    const std::shared_ptr<BusLink> link = Current();
    if (!link) return;
    const auto table = link->Events().Snapshot();
    std::uint8_t event = 0, node = 0, data1 = 0, data2 = 0;
    while (ZV_GetEvent(link->Handle(), &event, &node, &data1, &data2) == 0) {
      // Traced when either the sorbex switch or the motor switch is on.
      if (link->TraceOn(services::kTraceSorbex | services::kTraceMotor)) {
        link->Trace(services::kTraceSorbex | services::kTraceMotor, "Net E:" + std::to_string(event) + " D:" +
                                                                std::to_string(node) + " " + std::to_string(data1) +
                                                                " " + std::to_string(data2));
      }
      if (const auto handler = NodeEventTable::Find(*table, node)) handler->OnNodeState(event, data1, data2);
    }
  } catch (...) {
  }
}

void OnSync() {
  const std::shared_ptr<BusLink> link = Current();
  if (!link) return;
  // Loops until the library reports non-zero.
  while (ZV_CheckSync(link->Handle()) == 0) {
  }
}

}  // namespace sorbex::bus

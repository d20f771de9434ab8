/*
 * Connects the temperature-control module on the bus, keeps its time-out object at a longer value
 * while it is connected, and flags its coil-temperature fault. Initialize adds and searches the
 * node, looks up the fault's description line, then reads the 4-byte time-out into the
 * process-wide TimeoutState and writes kExtendedTimeout. Finalize writes the kept value back only
 * if that write succeeded, then removes the node.
 */
#include "bus/TTCM.h"

#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"

namespace sorbex::bus {

// A function-local static, so every TTCM in the process shares it: the value kept by one
// instance's Initialize is the one any instance's Finalize writes back.
TTCM::TimeoutState& TTCM::Timeout() {
  static TimeoutState state;
  return state;
}

TTCM::TTCM(std::shared_ptr<BusLink> link, int node) : TModule(std::move(link), {}, 0, 0, node) {}

int TTCM::Initialize(int CanId) {
  BusLink& link = Link();
  nodeId = CanId;
  CoilThermFault = 0;
  if (link.Simulated(services::kSimTemperatureControl) || link.Handle() == 0) return 1;
  const auto node = static_cast<std::uint8_t>(nodeId);
  if (ZV_AddNode(link.Handle(), node, 401, 0, 500, 3) != 0) {
    link.ErrorStatus(2, "Unable to initialize TCM module (AddNode)");
    return 1;
  }
  if (ZV_SearchNode(link.Handle(), node) != 0) {
    link.ErrorStatus(2, "Unable to initialize TCM module (SearchNode)");
    return 1;
  }
  EmergencyDescription.clear();
  if (LoadEmcyDescription(nodeId, EmergencyDescription) == 0) {
    CoilTemperatureNumber = DescriptionNumber("{11,9}");
  }
  std::vector<std::uint8_t> data;
  int result = link.ReadSDO(nodeId, kTimeoutObject, data, 1);
  // Only a 4-byte answer counts as the time-out. Any other length leaves result at 0, so there is
  // no swap, no warning, and replaced stays false.
  if (result == 0 && data.size() == 4) {
    Timeout().saved = cancomm::GetU32(data.data());
    std::array<std::uint8_t, 4> extended{};
    cancomm::PutU32(extended.data(), kExtendedTimeout);
    result = link.WriteSDO(nodeId, kTimeoutObject, extended, 1);
    if (result == 0) Timeout().replaced = true;
  }
  // A failed read or write only gives a level-1 status line; Initialize still returns 0.
  if (result != 0) link.ErrorStatus(1, "Unable to reset the timeout on the TCM module.");
  return 0;
}

int TTCM::Finalize(bool) {
  BusLink& link = Link();
  CoilThermFault = 0;
  if (link.Simulated(services::kSimTemperatureControl) || link.Handle() == 0) return 0;
  // exchange clears the flag as it reads it, so a second Finalize does not write the value again.
  if (Timeout().replaced.exchange(false)) {
    std::array<std::uint8_t, 4> saved{};
    cancomm::PutU32(saved.data(), Timeout().saved.load());
    link.WriteSDO(nodeId, kTimeoutObject, saved, 1);
  }
  ZV_DeleteNode(link.Handle(), static_cast<std::uint8_t>(nodeId));
  return 0;
}

void TTCM::OnEmergency(std::uint16_t errorCode, int description, const std::array<std::uint8_t, 5>&) {
  // Other emergencies leave the word alone; only Initialize and Finalize clear it.
  if (errorCode == kModuleErrorCode && description == CoilTemperatureNumber.load()) CoilThermFault = 15;
}

}  // namespace sorbex::bus

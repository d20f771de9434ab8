#pragma once
// The option's side of the CAN link that outlives one connection: the board handle, the status
// display and trace list, the operational state, the simulation mask, the node numbers, the raw SDO
// transfers with their trace, the node event handlers, and the emergency bookkeeping.
// The option owns one (shared with the TCAN object of each connection and with every module).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bus/BusHooks.h"
#include "bus/NodeEventTable.h"
#include "services/SimulationBits.h"
#include "services/OptionNames.h"
#include "services/StatusLine.h"
#include "services/TraceList.h"

namespace sorbex::bus {

struct BusNodes {
  int sorbex = 22;  // 29 in the Vantor variant
  int motor = 10;
  int oven = 12;
  int tamrix = 2;
  int tcm = 3;
  int dilution = 17;
};

// Emergency bookkeeping of CheckEmergencies (user-interface thread only).
struct EmergencyLog {
  int lastKey = -1;
  int repeatCount = 0;
  std::string lastText;
  int sorbexPollBudget = 5;
  bool stopped = false;  // deactivation: no more checks
};

class BusLink {
 public:
  // Raw reads use this buffer size unless told otherwise.
  static constexpr std::size_t kRawCapacity = 256;

  // simulationMask is the option's, read at every use: a failed connection, for one, sets all of it.
  BusLink(services::StatusLine& status, services::TTraceList& trace, std::atomic<int>& operationalState,
          const std::atomic<std::int32_t>& simulationMask, services::PlatformFamily family = services::PlatformFamily::None,
          BusNodes nodes = {});
  // A link whose mask never changes (tools, tests).
  BusLink(services::StatusLine& status, services::TTraceList& trace, std::atomic<int>& operationalState,
          std::int32_t fixedSimulationMask, services::PlatformFamily family = services::PlatformFamily::None,
          BusNodes nodes = {});
  BusLink(const BusLink&) = delete;
  BusLink& operator=(const BusLink&) = delete;

  // 0: no link. 1 when the bus is simulated.
  std::uint16_t Handle() const { return handle_.load(); }
  void SetHandle(std::uint16_t handle) { handle_.store(handle); }

  std::int32_t SimulationMask() const { return simulationMask_.load(); }
  // All bits of bits are set in the simulation mask.
  bool Simulated(std::int32_t bits) const { return bits != 0 && (SimulationMask() & bits) == bits; }
  services::PlatformFamily Family() const { return family_; }
  const BusNodes& Nodes() const { return nodes_; }
  // Only while the link is closed (handle 0): the settings file decides the nodes after the link exists.
  void SetNodes(const BusNodes& nodes) { nodes_ = nodes; }

  int OperationalState() const { return operationalState_.load(); }
  void SetOperationalState(int state) { operationalState_.store(state); }

  // "CAN I/O Warning, " (mode not 0) or "CAN I/O Error, " (mode above 1) + text, at level mode.
  void ErrorStatus(int mode, const std::string& status);
  // A status line as it is (any thread).
  void Status(int level, const std::string& text);
  bool TraceOn(std::uint32_t type) const { return (trace_.Switches() & type) != 0; }
  void Trace(std::uint32_t type, const std::string& text, bool writeNow = false);

  // Raw SDO upload into buffer (its size is the capacity handed to the library); the received
  // length comes back in length. 3 with no data while the option is not operational (state 2).
  int ReadSDO(int node, std::uint16_t index, std::span<std::uint8_t> buffer, std::uint16_t& length,
              std::uint8_t subindex);
  int ReadSDO(int node, std::uint16_t index, std::vector<std::uint8_t>& data, std::uint8_t subindex,
              std::size_t capacity = kRawCapacity);
  // Raw SDO download; 3 while the option is not operational.
  int WriteSDO(int node, std::uint16_t index, std::span<const std::uint8_t> data, std::uint8_t subindex);
  int WritePDO(int node, int pdo, const std::array<std::uint8_t, 8>& data);

  BusHooks hooks;
  EmergencyLog emergencyLog;

  // The handler of each node's events. TCAN registers the drivers it makes; an owner of a driver
  // or handler made elsewhere registers it (and clears it) itself.
  NodeEventTable& Events() { return events_; }

  // Runs work on the user-interface thread through the hook, or the process dispatcher.
  void PostToUi(std::function<void()> work);
  // A platform command through the hook; true means failure (also without a hook).
  bool PlatformCommand(const std::string& command, std::string& reply);

 private:
  void TraceSdo(const char* label, int node, std::uint16_t index, std::uint8_t subindex,
                std::span<const std::uint8_t> data, std::string head, int result, std::uint32_t abortCode);

  services::StatusLine& status_;
  services::TTraceList& trace_;
  std::atomic<int>& operationalState_;
  const std::atomic<std::int32_t> fixedSimulationMask_;
  const std::atomic<std::int32_t>& simulationMask_;
  const services::PlatformFamily family_;
  BusNodes nodes_;
  std::atomic<std::uint16_t> handle_{0};
  NodeEventTable events_;
};

// "SdoRd:  " / "SdoWr:  " + node + " " + index (4 hex digits) + " " + subindex + " len: " + length + " ".
std::string RawSdoTraceHead(const char* label, int node, std::uint16_t index, std::uint8_t subindex, std::size_t length);

}  // namespace sorbex::bus

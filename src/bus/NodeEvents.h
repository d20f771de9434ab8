#pragma once
// What one node's driver receives of the bus: its process data, its emergencies and its network
// events. The bus library's callback thread calls these: they only record and post, never block,
// and nothing may leave them.
#include <array>
#include <cstdint>

namespace sorbex::bus {

// The emergency error code of a module's own faults; the description number says which.
inline constexpr std::uint16_t kModuleErrorCode = 0xFF00;

class NodeEvents {
 public:
  virtual ~NodeEvents() = default;

  // One process data object; data holds length bytes (at most 8), the rest zero. timeStamp in bus seconds.
  virtual void OnPdo(int /*pdo*/, int /*length*/, const std::array<std::uint8_t, 8>& /*data*/,
                     double /*timeStamp*/) {}
  // After the process data read in one callback, once for each node that received any.
  virtual void OnPdosRead() {}
  // description: the 1-based line of the node's emergency description texts.
  virtual void OnEmergency(std::uint16_t /*errorCode*/, int /*description*/,
                           const std::array<std::uint8_t, 5>& /*data*/) {}
  virtual void OnNodeState(int /*event*/, int /*data1*/, int /*data2*/) {}
};

}  // namespace sorbex::bus

#pragma once
// The temperature-control module of the Brenvo platform (node 3): a time-out the option extends
// while connected (0x6055 sub 1), and a coil-temperature fault among its emergency descriptions.
#include "sim/modules/CanSlave.h"

namespace sorbex::sim::modules {

class TemperatureControlEmulator final : public CanSlave {
 public:
  static constexpr int kNode = 3;
  static constexpr std::uint16_t kTimeoutObject = 0x6055;
  static constexpr std::uint32_t kDefaultTimeoutMs = 5000;

  explicit TemperatureControlEmulator(std::unique_ptr<cancomm::Transport> port, int node = kNode);
  ~TemperatureControlEmulator() override;

  std::uint32_t TimeoutMs();
  // Sends the "{11,9}" emergency.
  void RaiseCoilTemperatureFault();
};

}  // namespace sorbex::sim::modules

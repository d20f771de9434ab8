#pragma once
// The temperature-control module of the Brenvo family (node 3): its time-out is extended while the
// option is connected and restored at Finalize. The time-out stays extended when the option ends
// without Finalize (a crash); the module keeps it until its next reset.
#include <atomic>
#include <cstdint>

#include "bus/TModule.h"

namespace sorbex::bus {

class TTCM final : public TModule {
 public:
  static constexpr std::uint16_t kTimeoutObject = 0x6055;
  static constexpr std::uint32_t kExtendedTimeout = 10000;

  // The module's time-out, kept for the process.
  struct TimeoutState {
    std::atomic<std::uint32_t> saved{5000};
    std::atomic<bool> replaced{false};
  };
  static TimeoutState& Timeout();

  explicit TTCM(std::shared_ptr<BusLink> link, int node = 3);

  // 0 after the node was added and found; 1 otherwise (also simulated or without a board).
  int Initialize(int CanId);
  int Finalize(bool IsReset);

  // The coil-temperature fault word: 15 after the module's coil fault.
  std::atomic<int> CoilThermFault{0};
  // The description line of the coil fault ("{11,9}"), -1 until Initialize finds it.
  std::atomic<int> CoilTemperatureNumber{-1};

  void OnEmergency(std::uint16_t errorCode, int description, const std::array<std::uint8_t, 5>& data) override;
};

}  // namespace sorbex::bus

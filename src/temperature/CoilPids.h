#pragma once
// The two controller sets of the coilset thermometer's temperature control, loaded into banks of
// the Tamrix platform controller and cleared when the platform takes its own thermometer back.
#include <cstdint>
#include <memory>

#include "config/CoilCalibration.h"

namespace sorbex::bus {
class BusLink;
class TTamrix;
}  // namespace sorbex::bus

namespace sorbex::temperature {

// The controller's parameters and its bank object, as the sets need them.
class CoilPids {
 public:
  static constexpr int kCreateBank = 167;
  static constexpr int kBankLength = 168;
  static constexpr int kBankSelect = 169;
  static constexpr int kPidMode = 170;
  static constexpr std::uint16_t kBankObject = 0x6025;
  // A bank holds a flags byte (sub 4) and at least the sixteen values of a set (subs 5 to 20).
  static constexpr int kMinBankLength = 20;

  CoilPids(bus::TTamrix& controller, bus::BusLink& link) : controller_(controller), link_(link) {}

  // 0, or the failing step: 1 the no-overshoot set, 2 the fast-settle set, 3 no bank handle,
  // 4 the mode, 5 the bank selection. The sets keep the handles the controller gave them.
  int LoadCoilPIDs(config::TTempPIDParams& fastSettle, config::TTempPIDParams& noOvershoot);
  // 0, or the first failing write's status (every step is still tried).
  int ClearCoilPIDs(const config::TTempPIDParams& fastSettle, const config::TTempPIDParams& noOvershoot);

 private:
  // Loads one set through a load slot; a bank the controller names is created once.
  bool LoadControllerPID(config::TTempPIDParams& set, int slot, const char* name);

  bus::TTamrix& controller_;
  bus::BusLink& link_;
};

}  // namespace sorbex::temperature

#pragma once
// The platform controller of the Tamrix family (node 2 by default): identity texts in UTF-16, its
// parameter objects (temperatures, option thermometry switches, the first transmit PDO's identifier
// and type), the controller-parameter banks of 0x6025, and the chamber temperature as its first
// transmit PDO (a 32-bit float, every second while operational and the type is 254 or 255). Its
// chamber temperature is the simulated platform's, so every route to the platform reads the same one.
#include <string>

#include "sim/modules/CanSlave.h"
#include "sim/modules/PidBanks.h"

namespace sorbex::sim::modules {

class PlatformControllerEmulator final : public CanSlave {
 public:
  static constexpr int kNode = 2;
  static constexpr std::uint32_t kFactoryPdoId = 0x196;
  static constexpr std::int64_t kPdoPeriodMs = 1000;

  explicit PlatformControllerEmulator(std::unique_ptr<cancomm::Transport> port, int node = kNode);
  ~PlatformControllerEmulator() override;

  // UTF-16LE with a terminating zero character, as the controller keeps its identity.
  static std::vector<std::uint8_t> Utf16(const std::string& text);

  // 0x6000 sub 3 answers the temperature of the process's simulated platform, or this value while
  // no platform is registered (a module on the bench).
  void SetChamberTemperature(float kelvin);
  bool OptionTemperatureOn();                // 0x6038 sub 1
  std::uint8_t BankHandle(const std::string& name);
  PidBanks::Values BankValues(std::uint8_t handle);
  std::uint8_t PidMode();

 private:
  void PublishChamber();
  float ChamberKelvin() const;  // under the slave's lock

  PidBanks banks_;  // under the slave's lock
  float benchKelvin_ = 300;  // under the slave's lock
};

}  // namespace sorbex::sim::modules

/*
 * Sets the module's identity and emergency descriptions, adds the read-write time-out at 0x6055
 * sub 1 starting at kDefaultTimeoutMs, and reads it back under the slave's lock.
 */
#include "sim/modules/TemperatureControlEmulator.h"

namespace sorbex::sim::modules {

TemperatureControlEmulator::TemperatureControlEmulator(std::unique_ptr<cancomm::Transport> port, int node)
    : CanSlave(node, std::move(port)) {
  SetIdentity("Ostrel Temperature Control Module", "1.0", "3.2.1");
  SetDescriptions({"{11,1} Sample heater open circuit", "{11,2} Sample heater over temperature",
                   "{11,9} Coil temperature out of range (%d)", "{12,0} Thermometer %d out of range"});
  Locked([](ObjectDictionary& d) {
    d.AddUnsigned(kTimeoutObject, 1, DataType::kUnsigned32, Access::kReadWrite, kDefaultTimeoutMs);
  });
}

TemperatureControlEmulator::~TemperatureControlEmulator() { Shutdown(); }

std::uint32_t TemperatureControlEmulator::TimeoutMs() {
  return static_cast<std::uint32_t>(Locked([](ObjectDictionary& d) { return d.Unsigned(kTimeoutObject, 1); }));
}

void TemperatureControlEmulator::RaiseCoilTemperatureFault() {
  // The emergency carries code 0xFF00, the number DescriptionNumber gives for "{11,9}", and five
  // zero bytes.
  RaiseEmergency(0xFF00, static_cast<std::uint8_t>(DescriptionNumber("{11,9}")), {0, 0, 0, 0, 0});
}

}  // namespace sorbex::sim::modules

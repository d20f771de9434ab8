/*
 * Builds the dilution-refrigerator module as a CanSlave with its identity and two read-only
 * entries at 0x6050: sub 1 an unsigned8 of 1, sub 2 a real32 of 0.012.
 */
#include "sim/modules/DilutionProbeEmulator.h"

namespace sorbex::sim::modules {

DilutionProbeEmulator::DilutionProbeEmulator(std::unique_ptr<cancomm::Transport> port, int node)
    : CanSlave(node, std::move(port)) {
  SetIdentity("Ostrel Dilution Refrigerator Module", "1.0", "1.4.0");
  Locked([](ObjectDictionary& d) {
    d.AddUnsigned(kProbeObject, 1, DataType::kUnsigned8, Access::kReadOnly, 1);
    d.AddReal32(kProbeObject, 2, Access::kReadOnly, 0.012f);  // mixing chamber, K
  });
}

// Shutdown runs before the base is destroyed.
DilutionProbeEmulator::~DilutionProbeEmulator() { Shutdown(); }

}  // namespace sorbex::sim::modules

// The virtual instrument's sample oven, added on request: the product holds the oven type at 0,
// so only the oven's own tests and commands ask for one.
#include "sim/instrument/VirtualInstrument.h"

namespace sorbex::sim::instrument {

modules::OvenEmulator& VirtualInstrument::AddOven(cancomm::VirtualBus& bus, int node, std::function<double()> chamber) {
  if (!oven_) {
    oven_ = std::make_unique<modules::OvenEmulator>(bus.Open(), node);
    if (chamber) oven_->SetChamber(std::move(chamber));
    oven_->PowerOn();
  }
  return *oven_;
}

}  // namespace sorbex::sim::instrument

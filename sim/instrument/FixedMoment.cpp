/*
 * Gives a constant moment plus chi' times the DC field, and an AC moment of (chi' - i chi'') times
 * the drive. Temperature is not used.
 */
#include "sim/instrument/FixedMoment.h"

#include "platform/Format.h"

namespace sorbex::sim::instrument {

SampleResponse FixedMoment::Respond(const SampleConditions& conditions) const {
  SampleResponse r;
  r.dcMomentEmu = moment_ + chiReal_ * conditions.fieldOe;
  r.chiReal = chiReal_;
  r.chiImag = chiImag_;
  r.acMomentEmu = std::complex<double>(chiReal_, -chiImag_) * conditions.driveOe;
  return r;
}

std::string FixedMoment::Describe() const {
  return platform::Format("fixed moment %g emu, chi' %g, chi'' %g emu/Oe", moment_, chiReal_, chiImag_);
}

}  // namespace sorbex::sim::instrument

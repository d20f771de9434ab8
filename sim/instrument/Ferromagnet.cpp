/*
 * Gives a ferromagnet a field history. A shared Preisach plane and a mutable state are scaled by a
 * saturation moment and a coercive field that fall to 0 at the Curie temperature. Respond and
 * Follow both take the mutex and move the state to the given temperature and field first; Respond
 * then reads the moment and slope. Crossing to or above the Curie temperature demagnetises the
 * state once.
 */
#include "sim/instrument/Ferromagnet.h"

#include <cmath>

#include "platform/Format.h"

namespace sorbex::sim::instrument {

Ferromagnet::Ferromagnet(const FerromagnetParameters& p)
    : p_(p), plane_(std::make_shared<PreisachPlane>(p.squareness)), state_(*plane_) {}

double Ferromagnet::SaturationMoment(double temperatureK) const {
  // Negative temperatures count as 0 K. Example: T = 0.6 Tc gives Ms0 x sqrt(1 - 0.36) = 0.8 Ms0.
  const double t = std::max(temperatureK, 0.0) / p_.curieTemperatureK;
  return t >= 1 ? 0 : p_.saturationEmu * std::sqrt(1 - t * t);
}

double Ferromagnet::NominalCoercive(double temperatureK) const {
  const double t = std::max(temperatureK, 0.0) / p_.curieTemperatureK;
  return t >= 1 ? 0 : p_.coerciveFieldOe * (1 - t);
}

double Ferromagnet::CoerciveField(double temperatureK) const {
  return NominalCoercive(temperatureK) * plane_->CoerciveField();
}

double Ferromagnet::Remanence(double temperatureK) const {
  // Remanence is computed as the saturation moment times 1 - 2 Everett(saturation field, 0).
  return SaturationMoment(temperatureK) * (1 - 2 * plane_->Everett(plane_->SaturationField(), 0));
}

void Ferromagnet::MoveLocked(double temperatureK, double fieldOe) const {
  // A reading that failed says nothing about where the sample went.
  if (!std::isfinite(temperatureK) || !std::isfinite(fieldOe)) return;
  const double hc = NominalCoercive(temperatureK);
  if (!(hc > 0)) {
    // Above the Curie temperature the order is gone; whatever comes back on cooling starts afresh.
    if (!above_) state_.Demagnetise();
    above_ = true;
    return;
  }
  above_ = false;
  // The plane works in units of the coercive field. Example: 100 Oe with Hc = 50 Oe applies 2.
  state_.Apply(fieldOe / hc);
}

void Ferromagnet::Follow(double temperatureK, double fieldOe) const {
  std::lock_guard lock(mutex_);
  MoveLocked(temperatureK, fieldOe);
}

SampleResponse Ferromagnet::Respond(const SampleConditions& c) const {
  std::lock_guard lock(mutex_);
  MoveLocked(c.temperatureK, c.fieldOe);
  SampleResponse r;
  const double ms = SaturationMoment(c.temperatureK);
  // Returning here also keeps the division by NominalCoercive below away from zero.
  if (ms <= 0) return r;
  r.dcMomentEmu = ms * state_.Moment();
  r.chiReal = ms / NominalCoercive(c.temperatureK) * state_.Slope();
  r.chiImag = p_.lossRatio * r.chiReal;
  // The AC moment is (chi' - i chi'') times the drive amplitude.
  r.acMomentEmu = std::complex<double>(r.chiReal, -r.chiImag) * c.driveOe;
  return r;
}

std::string Ferromagnet::Describe() const {
  return platform::Format("ferromagnet Ms0 %g emu, Hc0 %g Oe, Mr/Ms %g, Tc %g K, chi''/chi' %g", p_.saturationEmu,
                          p_.coerciveFieldOe, p_.squareness, p_.curieTemperatureK, p_.lossRatio);
}

}  // namespace sorbex::sim::instrument

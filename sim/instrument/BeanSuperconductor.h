#pragma once
// A type-II superconductor in the Bean critical state. The penetration field follows
// H*(T) = H*0 (1 - T/Tc)^2; above Tc the sample does nothing. The moment over one drive period is
// built from the virgin curve by the critical-state superposition (the descending branch from +h
// is M(h) - 2 M((h - H)/2)), sampled, and Fourier-analysed. Demagnetisation enters as the field
// at the surface, h / (1 - D), which gives the full-shielding moment -V h / (4 pi (1 - D)).
// With a field-independent critical current a DC field does not change the AC loop, so there
// are no even harmonics.
#include <array>
#include <complex>

#include "sim/instrument/SampleModel.h"

namespace sorbex::sim::instrument {

enum class BeanGeometry { kSlab, kCylinder };

struct BeanParameters {
  BeanGeometry geometry = BeanGeometry::kSlab;  // field parallel to the slab or the cylinder axis
  double volumeCm3 = 0;
  double demagnetization = 0;  // D, 0 <= D < 1
  double criticalTemperatureK = 0;
  double penetrationFieldOe = 0;  // H*0, at T = 0
};

// The loop of a sample of unit |chi0|: harmonics 1 to 10 of M(t)/H* for a drive of amplitude
// x H*, divided by x (entry 0: chi' - i chi'' in units of |chi0|).
std::array<std::complex<double>, 10> BeanNormalizedHarmonics(BeanGeometry geometry, double x);
// The virgin magnetisation of a unit sample, in units of H*, at a field of x H*.
double BeanVirginCurve(BeanGeometry geometry, double x);

class BeanSuperconductor final : public SampleModel {
 public:
  explicit BeanSuperconductor(const BeanParameters& p) : p_(p) {}
  SampleResponse Respond(const SampleConditions& conditions) const override;
  std::string Describe() const override;
  double PenetrationField(double temperatureK) const;  // 0 at and above Tc
  double FullShieldingChi() const;                     // -V / (4 pi (1 - D)), emu/Oe
  double CriticalTemperature() const { return p_.criticalTemperatureK; }
  // The transition as a susceptibility sweep sees it: the temperature above fromK where chi' at
  // this drive has fallen to half its value at fromK (the midpoint of the chi' step), below Tc
  // by as much as the drive needs to reach the penetration field. NaN when there is no step
  // (fromK at or above Tc).
  double MidpointTemperature(double driveOe, double fromK) const;

 private:
  BeanParameters p_;
};

}  // namespace sorbex::sim::instrument

#pragma once
// A Curie-Weiss paramagnet, chi_T = C / (T - theta), linear in the field, with optional Debye
// relaxation chi = chi_S + (chi_T - chi_S) / (1 + i w tau) and tau = tau0 exp(Ea / T).
#include "sim/instrument/SampleModel.h"

namespace sorbex::sim::instrument {

struct ParamagnetParameters {
  double curieEmuKPerOe = 0;  // C of the whole sample: molar constant x moles of magnetic ions
  double weissK = 0;          // theta
  double relaxationS = 0;     // tau0; 0 = no relaxation
  double activationK = 0;     // Ea (kelvin); 0 = tau independent of T
  double adiabaticRatio = 0;  // chi_S / chi_T
};

class Paramagnet final : public SampleModel {
 public:
  explicit Paramagnet(const ParamagnetParameters& p) : p_(p) {}
  SampleResponse Respond(const SampleConditions& conditions) const override;
  std::string Describe() const override;
  // chi_T at temperature T (emu/Oe).
  double StaticChi(double temperatureK) const;
  // tau at temperature T (seconds).
  double RelaxationTime(double temperatureK) const;

 private:
  ParamagnetParameters p_;
};

}  // namespace sorbex::sim::instrument

/*
 * Evaluates the Curie-Weiss susceptibility from the stored parameters. When tau0 is positive, it
 * turns that into a complex Debye susceptibility at the drive frequency. Respond uses the static
 * value for the DC moment and the complex one for chi', chi'' and the fundamental moment;
 * harmonics stay zero.
 */
#include "sim/instrument/Paramagnet.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "platform/Format.h"

namespace sorbex::sim::instrument {

double Paramagnet::StaticChi(double temperatureK) const {
  // Keeps the divergence at theta finite: the model is not meant for the ordered state.
  const double distance = std::max(temperatureK - p_.weissK, 1e-3);
  return p_.curieEmuKPerOe / distance;
}

double Paramagnet::RelaxationTime(double temperatureK) const {
  // A tau0 of zero or below returns 0, which Respond treats as no relaxation.
  if (p_.relaxationS <= 0) return 0;
  if (p_.activationK == 0) return p_.relaxationS;
  // The exponent is capped at 700 to keep exp within double range, and the temperature is floored
  // at 1e-3 K to avoid dividing by zero.
  return p_.relaxationS * std::exp(std::min(p_.activationK / std::max(temperatureK, 1e-3), 700.0));
}

SampleResponse Paramagnet::Respond(const SampleConditions& c) const {
  const double chiT = StaticChi(c.temperatureK);
  std::complex<double> chi = chiT;
  const double tau = RelaxationTime(c.temperatureK);
  if (tau > 0) {
    const double chiS = p_.adiabaticRatio * chiT;
    const double wt = 2 * std::numbers::pi * c.frequencyHz * tau;
    // Example: wt = 1 and chiS = 0 give chi = chiT / (1 + i) = chiT (1 - i) / 2, so chi' = chi'' =
    // chiT / 2.
    chi = chiS + (chiT - chiS) / std::complex<double>(1, wt);
  }
  SampleResponse r;
  r.dcMomentEmu = chiT * c.fieldOe;
  r.chiReal = chi.real();
  // The sign is flipped so that chi'' > 0 means loss, matching m_1 = (chi' - i chi'') h.
  r.chiImag = -chi.imag();
  r.acMomentEmu = chi * c.driveOe;
  return r;
}

std::string Paramagnet::Describe() const {
  return platform::Format("paramagnet C %g emu.K/Oe, theta %g K, tau0 %g s, Ea %g K, chiS/chiT %g",
                          p_.curieEmuKPerOe, p_.weissK, p_.relaxationS, p_.activationK, p_.adiabaticRatio);
}

}  // namespace sorbex::sim::instrument

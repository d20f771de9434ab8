/*
 * Models the Bean critical state of a superconductor. The penetration field at the temperature
 * scales the virgin curve to give the DC moment. One drive period is sampled from the virgin curve
 * on a shared cosine and sine table, and a discrete Fourier sum gives harmonics 1 to 10. Respond
 * turns these unit-sample results into emu using the volume and demagnetisation.
 * MidpointTemperature bisects on the chi' that Respond returns.
 */
#include "sim/instrument/BeanSuperconductor.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/Format.h"

namespace sorbex::sim::instrument {
namespace {

// Harmonic k reads table entry (k n) mod 1024, so this one table of angles serves all ten
// harmonics.
constexpr int kPeriodSamples = 1024;

struct Trig {
  std::vector<double> cosine, sine;
  Trig() {
    for (int n = 0; n < kPeriodSamples; ++n) {
      const double theta = 2 * std::numbers::pi * n / kPeriodSamples;
      cosine.push_back(std::cos(theta));
      sine.push_back(std::sin(theta));
    }
  }
};

// A function-local static, built on the first call; C++ makes that initialisation thread-safe.
const Trig& Table() {
  static const Trig trig;
  return trig;
}

}  // namespace

// Odd in x and flat once fully penetrated. Example: slab at x = 0.5 gives -0.5 + 0.125 = -0.375,
// and it saturates at -0.5. The cylinder saturates at -1/3. Both branches meet their constants at
// |x| = 1.
double BeanVirginCurve(BeanGeometry geometry, double x) {
  const double sign = x < 0 ? -1 : 1;
  const double a = std::fabs(x);
  if (geometry == BeanGeometry::kSlab) return sign * (a >= 1 ? -0.5 : -a + a * a / 2);
  return sign * (a >= 1 ? -1.0 / 3 : -a + a * a - a * a * a / 3);
}

std::array<std::complex<double>, 10> BeanNormalizedHarmonics(BeanGeometry geometry, double x) {
  std::array<std::complex<double>, 10> out{};
  // Zero, negative or NaN x gives full shielding (-1) with no higher harmonics, and avoids
  // dividing by x below.
  if (!(x > 0)) {
    out[0] = -1;
    return out;
  }
  const Trig& trig = Table();
  const double top = BeanVirginCurve(geometry, x);
  std::vector<double> m(kPeriodSamples);
  for (int n = 0; n < kPeriodSamples; ++n) {
    const double h = x * trig.cosine[static_cast<std::size_t>(n)];
    // First half period: the field falls from +x; second half: it rises from -x.
    m[static_cast<std::size_t>(n)] = 2 * n <= kPeriodSamples ? top - 2 * BeanVirginCurve(geometry, (x - h) / 2)
                                                             : -top + 2 * BeanVirginCurve(geometry, (x + h) / 2);
  }
  // Multiplying by 2/N gives the complex amplitude of exp(-i k theta). Dividing by x makes it per
  // unit drive. Example: for a small drive, m is about -x cos(theta), so entry 0 comes out at -1.
  for (int k = 1; k <= 10; ++k) {
    double re = 0, im = 0;
    for (int n = 0; n < kPeriodSamples; ++n) {
      const auto idx = static_cast<std::size_t>((k * n) % kPeriodSamples);
      re += m[static_cast<std::size_t>(n)] * trig.cosine[idx];
      im -= m[static_cast<std::size_t>(n)] * trig.sine[idx];
    }
    out[static_cast<std::size_t>(k - 1)] = std::complex<double>(re, im) * (2.0 / kPeriodSamples) / x;
  }
  return out;
}

double BeanSuperconductor::PenetrationField(double temperatureK) const {
  // Example: H*0 = 100 Oe at T = Tc/2 gives 100 x 0.25 = 25 Oe.
  if (temperatureK >= p_.criticalTemperatureK) return 0;
  const double t = 1 - std::max(temperatureK, 0.0) / p_.criticalTemperatureK;
  return p_.penetrationFieldOe * t * t;
}

double BeanSuperconductor::FullShieldingChi() const {
  return -p_.volumeCm3 / (4 * std::numbers::pi * (1 - p_.demagnetization));
}

SampleResponse BeanSuperconductor::Respond(const SampleConditions& c) const {
  SampleResponse r;
  const double hStar = PenetrationField(c.temperatureK);
  // At or above Tc the response stays default-constructed.
  if (hStar <= 0) return r;
  const double scale = p_.volumeCm3 / (4 * std::numbers::pi);  // emu per oersted of magnetisation
  const double surface = 1 / (1 - p_.demagnetization);
  r.dcMomentEmu = scale * hStar * BeanVirginCurve(p_.geometry, c.fieldOe * surface / hStar);
  const double drive = std::fabs(c.driveOe);
  const auto harmonics = BeanNormalizedHarmonics(p_.geometry, drive * surface / hStar);
  // Normalised harmonics are per unit of x = h (1/(1-D)) / H*; back to emu per oersted of drive.
  const double perOe = scale * surface;
  r.chiReal = perOe * harmonics[0].real();
  // Entry 0 is chi' - i chi'', so the imaginary part is negated to give chi''.
  r.chiImag = -perOe * harmonics[0].imag();
  r.acMomentEmu = perOe * harmonics[0] * drive;
  // harmonicsEmu[0] holds the second harmonic.
  for (std::size_t k = 1; k < harmonics.size(); ++k) r.harmonicsEmu[k - 1] = perOe * harmonics[k] * drive;
  return r;
}

double BeanSuperconductor::MidpointTemperature(double driveOe, double fromK) const {
  auto chi = [&](double t) { return Respond({t, 0, driveOe, 1000}).chiReal; };
  const double half = chi(fromK) / 2;
  // chi' not negative at fromK (no shielding, or NaN) means there is no step to find.
  if (!(half < 0)) return std::nan("");
  // chi' rises monotonically to 0 at Tc.
  double lo = fromK, hi = p_.criticalTemperatureK;
  // Keeps lo where chi' is below half and hi where it is not. It stops after 100 halvings or once
  // the bracket is under 1e-9 K.
  for (int k = 0; k < 100 && hi - lo > 1e-9; ++k) {
    const double mid = (lo + hi) / 2;
    (chi(mid) < half ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

std::string BeanSuperconductor::Describe() const {
  return platform::Format("Bean superconductor (%s) V %g cm3, D %g, Tc %g K, H*0 %g Oe",
                          p_.geometry == BeanGeometry::kSlab ? "slab" : "cylinder", p_.volumeCm3,
                          p_.demagnetization, p_.criticalTemperatureK, p_.penetrationFieldOe);
}

}  // namespace sorbex::sim::instrument

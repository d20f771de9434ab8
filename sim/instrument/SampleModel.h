#pragma once
// What a sample does in the coilset. The drive is h(t) = h cos(wt) on top of the DC field; the
// moment is m(t) = m_dc + Re[sum_k m_k exp(i k w t)], so m_1 = (chi' - i chi'') h and chi'' > 0
// means loss (the moment lags the drive). Moments in emu, fields in oersted.
#include <array>
#include <complex>
#include <string>

namespace sorbex::sim::instrument {

struct SampleConditions {
  double temperatureK = 300;
  double fieldOe = 0;      // DC field
  double driveOe = 0;      // drive amplitude h
  double frequencyHz = 0;  // drive frequency
};

struct SampleResponse {
  double dcMomentEmu = 0;
  std::complex<double> acMomentEmu;                    // m_1 at the fundamental
  std::array<std::complex<double>, 9> harmonicsEmu{};  // m_k, harmonics 2 to 10
  double chiReal = 0;  // the true chi' and chi'' (emu/Oe) at these conditions
  double chiImag = 0;
};

class SampleModel {
 public:
  virtual ~SampleModel() = default;
  // The response at these conditions. A sample with a memory (a ferromagnet) also takes them as
  // where its history has got to; it keeps that history inside, safe to reach from any thread.
  virtual SampleResponse Respond(const SampleConditions& conditions) const = 0;
  // The platform's temperature and field at a moment it changes course (a new set point), so a
  // sample with a memory sees the turning points a ramp passed between two readings. Samples
  // without one ignore it.
  virtual void Follow(double /*temperatureK*/, double /*fieldOe*/) const {}
  // One line for logs and documents: the model and its parameters.
  virtual std::string Describe() const = 0;
};

}  // namespace sorbex::sim::instrument

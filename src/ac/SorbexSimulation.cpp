/*
 * Builds one simulated data block of the AC/DC module from a closed-form model instead of bus
 * data. SimulatedAmplitude turns field, temperature and, in AC mode, drive into a signed
 * magnitude. SimulateSorbexBlock scales that magnitude by the coil position, applies noise from
 * the caller's single draw, and splits it into in-phase and quadrature parts at a fixed phase for
 * each measure type. In AC mode it then applies the point type's channel factors, and it fills the
 * harmonic slots that the mask selects from the factor table.
 */
#include "ac/SorbexSimulation.h"

#include <algorithm>
#include <cmath>

namespace sorbex::ac {

// Entry k-2 belongs to harmonic k (2 to 10) and multiplies the channel 1 phasor as a complex
// number; its real part also divides the standard deviations.
const std::array<std::complex<double>, kBlockHarmonics> kSimHarmonicFactor{{
    {0.699701485, 0.102067783},
    {0.553291316, 0.164930449},
    {0.453528746, 0.210503389},
    {0.374222828, 0.244861746},
    {0.305774324, 0.270497189},
    {0.243978556, 0.288672145},
    {0.186853583, 0.300142863},
    {0.133475751, 0.305442851},
    {0.083473276, 0.305011823},
}};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSubSamples = 20;

}  // namespace

double SimulatedAmplitude(const SimulationInputs& in) {
  // The floor of 100 keeps the division by 2*d finite; a field of 0 gives the same magnitude as a
  // field of 100.
  const double d = std::max(std::abs(in.field), 100.0);
  const double m = (std::sqrt(4.84 * d * d + 6250000.0) - 2500.0) * 0.1 / (2 * d);
  const double rootT = std::sqrt(in.temperature);
  double a = m * 0.1 * 1.09 * rootT * std::exp(-0.2 * rootT);
  // Drive is taken relative to 250 in AC mode only, so a drive of 500 doubles the amplitude.
  if (in.measureType == 1) a = a * in.drive / 250;
  // The sign follows the field, and a field of exactly 0 stays positive.
  if (in.field < 0) a = -a;
  return a;
}

TSorbexDataBlock SimulateSorbexBlock(const SimulationInputs& in, double random) {
  const bool ac = in.measureType == 1;
  const double phase = (ac ? -90.1 : 85.0) * kPi / 180;
  // A gain that reads 0 or less would divide by zero; it counts as 1.
  const double noise = 0.001 / std::max(in.gain, 1);
  const double a = SimulatedAmplitude(in) * in.positionFactor;

  TSorbexDataBlock b;
  b.resultSequenceNum = in.resultNumber;
  b.numSamples = in.numSamples;
  double sumI = 0, sumQ = 0, sqI = 0, sqQ = 0;
  for (int n = 0; n < kSubSamples; ++n) {
    // random is one draw for the whole call, so every pass gives the same s; a draw of 0.5 leaves
    // a unchanged.
    const double s = a * ((random - 0.5) * noise + 1);
    const double i = s * std::cos(phase), q = s * std::sin(phase);
    sumI += i;
    sumQ += q;
    sqI += i * i;
    sqQ += q * q;
  }
  const double meanI = sumI / kSubSamples, meanQ = sumQ / kSubSamples;
  double ch1I = meanI, ch1Q = meanQ;
  // std::abs keeps a rounding-sized negative difference from turning the square root into NaN.
  const double sdI = std::sqrt(std::abs(sqI / kSubSamples - meanI * meanI));
  const double sdQ = std::sqrt(std::abs(sqQ / kSubSamples - meanQ * meanQ));
  b.InPhaseStdDev = static_cast<float>(sdI);
  b.QuadStdDev = static_cast<float>(sdQ);
  if (ac) {
    // Point types outside 1 to 7 use entry 0, which gives channel 2 a factor of 0 and leaves
    // channel 1 unchanged.
    const std::size_t p = in.pointType >= 1 && in.pointType <= 7 ? static_cast<std::size_t>(in.pointType) : 0;
    // Channel 2 is taken from the unscaled channel 1 values, so it must come before the scaling
    // below.
    b.InPhaseVoltageCh2 = static_cast<float>(ch1I * kSimChannel2Factor[p]);
    b.QuadVoltageCh2 = static_cast<float>(ch1Q * kSimChannel2Factor[p]);
    ch1I *= kSimChannel1Factor[p];
    ch1Q *= kSimChannel1Factor[p];
  }
  b.InPhaseVoltage = static_cast<float>(ch1I);
  b.QuadVoltage = static_cast<float>(ch1Q);
  b.harmonicMask = in.harmonicMask;
  // Bit k-1 selects harmonic k, and a mask of 1 or less selects none. Selected harmonics are
  // packed in order: a mask of 0b1010 puts harmonic 2 in slot 0 and harmonic 4 in slot 1.
  if (in.harmonicMask > 1) {
    std::size_t slot = 0;
    for (int k = 2; k <= 10; ++k) {
      if ((in.harmonicMask & (1u << (k - 1))) == 0) continue;
      const std::complex<double> factor = kSimHarmonicFactor[static_cast<std::size_t>(k - 2)];
      const std::complex<double> v = std::complex<double>(ch1I, ch1Q) * factor;
      b.h[slot++] = {static_cast<float>(v.real()), static_cast<float>(v.imag()),
                     static_cast<float>(sdI / factor.real()), static_cast<float>(sdQ / factor.real())};
    }
  }
  return b;
}

}  // namespace sorbex::ac

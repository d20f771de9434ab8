#pragma once
// The results of the simulated AC module: a model of the sample's signal over temperature and
// field, the point types' factors of the calibration coil, and the harmonics' factors.
#include <array>
#include <complex>
#include <cstdint>

#include "ac/SorbexDataBlock.h"

namespace sorbex::ac {

struct SimulationInputs {
  int measureType = 1;        // 1 AC, otherwise DC
  int pointType = 0;          // 0 to 7 (outside counts as 0)
  double drive = 0;           // AC drive amplitude, Oe
  double temperature = 300;   // K, already defaulted
  double field = 0;           // Oe, already defaulted
  int gain = 1;               // gain in use, truncated
  double positionFactor = 1;  // coil response at the sample's position (1 when unknown)
  std::int32_t resultNumber = 0;
  std::int32_t numSamples = 0;
  std::uint16_t harmonicMask = 0;
};

// The point types' factors of channel 1 and channel 2.
inline constexpr std::array<double, 8> kSimChannel1Factor{1.0, 1.2, -0.8, 1.2, 0.2, 0.2, 1.2, 0.2};
inline constexpr std::array<double, 8> kSimChannel2Factor{0.0, 3.2, 1.2, 3.2, 2.2, 2.2, -0.8, -1.8};
// Harmonics 2 to 10 relative to channel 1.
extern const std::array<std::complex<double>, kBlockHarmonics> kSimHarmonicFactor;

// The model's amplitude before noise and position: the signal of the simulated sample.
double SimulatedAmplitude(const SimulationInputs& in);
// One block; random is the result's one draw in [0, 1).
TSorbexDataBlock SimulateSorbexBlock(const SimulationInputs& in, double random);

}  // namespace sorbex::ac

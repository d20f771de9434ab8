#pragma once
// The emulated AC module's result block (object 0x6001 sub 6, 190 bytes, little-endian) and the
// statistics of one averaging window's sub-samples that fill it.
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "sim/modules/LockinSignal.h"

namespace sorbex::sim::modules {

inline constexpr std::size_t kAcBlockBytes = 190;

// Mean and sample standard deviation of the in-phase and quadrature parts of a series.
struct ComplexStats {
  std::complex<double> mean;
  double inPhaseStdDev = 0;
  double quadStdDev = 0;
};
ComplexStats StatsOf(const std::vector<std::complex<double>>& values);

struct AcResult {
  std::int32_t sequence = 0;
  std::int32_t samples = 0;      // cycles of the reference per result
  std::int32_t timerMs = 0;      // averaging time in use, ms
  std::uint16_t harmonicMask = 0;
  ComplexStats ch1, ch2;
  // Slots in order of the harmonics present in harmonicMask, from the lowest.
  std::array<ComplexStats, 9> harmonics{};
};

// The result of a window's sub-samples: harmonics requested in mask go to consecutive slots.
AcResult ResultOf(const std::vector<LockinSample>& window, std::uint16_t mask);
std::vector<std::uint8_t> EncodeAcResult(const AcResult& result);

}  // namespace sorbex::sim::modules

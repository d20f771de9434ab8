/*
 * Builds the AC result block from one window of lock-in sub-samples. ResultOf reduces each
 * channel, and each harmonic the mask asks for, to a ComplexStats through StatsOf. EncodeAcResult
 * then lays those stats out at fixed offsets in a zero-filled buffer of kAcBlockBytes.
 */
#include "sim/modules/AcResultBlock.h"

#include <cmath>
#include <cstring>

namespace sorbex::sim::modules {
namespace {

// Copies the value's bytes in host byte order; the caller must leave sizeof(T) bytes free at
// offset.
template <typename T>
void Put(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Each stats record takes 16 bytes as four floats: mean real, mean imaginary, in-phase deviation,
// quadrature deviation.
void PutStats(std::vector<std::uint8_t>& bytes, std::size_t offset, const ComplexStats& s) {
  Put(bytes, offset, static_cast<float>(s.mean.real()));
  Put(bytes, offset + 4, static_cast<float>(s.mean.imag()));
  Put(bytes, offset + 8, static_cast<float>(s.inPhaseStdDev));
  Put(bytes, offset + 12, static_cast<float>(s.quadStdDev));
}

}  // namespace

ComplexStats StatsOf(const std::vector<std::complex<double>>& values) {
  ComplexStats s;
  // An empty series gives all zeros. A single value gives its mean with both deviations 0, because
  // the n-1 divisor below needs two values. For example {1+0i, 3+0i} gives mean 2, re = 1+1 = 2
  // and in-phase deviation sqrt(2/1) ≈ 1.414.
  if (values.empty()) return s;
  for (const auto& v : values) s.mean += v;
  const auto n = static_cast<double>(values.size());
  s.mean /= n;
  if (values.size() < 2) return s;
  double re = 0, im = 0;
  for (const auto& v : values) {
    re += (v.real() - s.mean.real()) * (v.real() - s.mean.real());
    im += (v.imag() - s.mean.imag()) * (v.imag() - s.mean.imag());
  }
  s.inPhaseStdDev = std::sqrt(re / (n - 1));
  s.quadStdDev = std::sqrt(im / (n - 1));
  return s;
}

AcResult ResultOf(const std::vector<LockinSample>& window, std::uint16_t mask) {
  AcResult r;
  r.harmonicMask = mask;
  std::vector<std::complex<double>> series;
  series.reserve(window.size());
  auto stats = [&](auto pick) {
    series.clear();
    for (const LockinSample& s : window) series.push_back(pick(s));
    return StatsOf(series);
  };
  r.ch1 = stats([](const LockinSample& s) { return s.ch1; });
  r.ch2 = stats([](const LockinSample& s) { return s.ch2; });
  std::size_t slot = 0;
  for (std::size_t k = 2; k <= 10; ++k) {
    // Bit k-1 stands for harmonic k, and harmonic k is read from harmonics[k-2]. With mask 0x00A
    // (bits 1 and 3), harmonics 2 and 4 fill slots 0 and 1, and the later slots stay zero.
    if ((mask & (1u << (k - 1))) == 0) continue;
    r.harmonics[slot++] = stats([k](const LockinSample& s) { return s.harmonics[k - 2]; });
  }
  return r;
}

std::vector<std::uint8_t> EncodeAcResult(const AcResult& r) {
  std::vector<std::uint8_t> bytes(kAcBlockBytes, 0);
  Put(bytes, 0, r.sequence);
  Put(bytes, 4, r.samples);
  PutStats(bytes, 8, r.ch1);
  PutStats(bytes, 24, r.ch2);
  Put(bytes, 40, r.timerMs);
  Put(bytes, 44, r.harmonicMask);
  // The nine 16-byte records start at 46, so the last one ends at 46 + 16*9 = 190, which is
  // kAcBlockBytes.
  for (std::size_t k = 0; k < r.harmonics.size(); ++k) PutStats(bytes, 46 + 16 * k, r.harmonics[k]);
  return bytes;
}

}  // namespace sorbex::sim::modules

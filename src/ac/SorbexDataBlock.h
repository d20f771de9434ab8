#pragma once
// The AC module's result block (object 0x6001 sub 6): 190 bytes, little-endian.
#include <array>
#include <cstdint>
#include <span>

namespace sorbex::ac {

inline constexpr std::size_t kSorbexBlockBytes = 190;
inline constexpr int kBlockHarmonics = 9;  // harmonics 2 to 10

// One harmonic of the pick-up channel: in-phase, quadrature and their standard deviations.
struct THarmonicResult {
  float inPhase = 0;
  float quadrature = 0;
  float inPhaseStdDev = 0;
  float quadStdDev = 0;
};

// The slots are filled from the first upward, one per harmonic present in harmonicMask, in
// ascending order of the harmonic.
struct TSorbexDataBlock {
  std::int32_t resultSequenceNum = 0;
  std::int32_t numSamples = 0;
  float InPhaseVoltage = 0;
  float QuadVoltage = 0;
  float InPhaseStdDev = 0;
  float QuadStdDev = 0;
  float InPhaseVoltageCh2 = 0;
  float QuadVoltageCh2 = 0;
  float InPhaseStdDevCh2 = 0;
  float QuadStdDevCh2 = 0;
  std::int32_t measureTimer = 0;
  std::uint16_t harmonicMask = 0;
  std::array<THarmonicResult, kBlockHarmonics> h{};
};

// Field by field from the offsets; false (block untouched) when fewer than 190 bytes are given.
bool DecodeSorbexBlock(std::span<const std::uint8_t> bytes, TSorbexDataBlock& block);
std::array<std::uint8_t, kSorbexBlockBytes> EncodeSorbexBlock(const TSorbexDataBlock& block);

}  // namespace sorbex::ac

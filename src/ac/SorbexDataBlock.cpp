/*
 * Converts the 190-byte AC result block to and from TSorbexDataBlock at fixed offsets: ten 4-byte
 * values from 0 to 40, the 16-bit harmonic mask at 44, and nine 16-byte harmonic records from 46.
 * Encode and decode use the same offsets, so a round trip restores every field. Bytes move with
 * memcpy, so no offset needs to be aligned.
 */
#include "ac/SorbexDataBlock.h"

#include <cstring>

namespace sorbex::ac {
namespace {

// Harmonic slot k starts at 46 + 16k. The last slot, k = 8, spans 174 to 190, which is exactly the
// block size.
constexpr std::size_t kHarmonicsOffset = 46;
constexpr std::size_t kHarmonicBytes = 16;

// Reads sizeof(T) bytes at offset. DecodeSorbexBlock's size check is what keeps every read within
// the span.
template <typename T>
T Get(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // The wire is little-endian, as is every target this builds for.
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// Writes value's bytes at offset. Every offset used ends at or before byte 190 of the array.
template <typename T>
void Put(std::array<std::uint8_t, kSorbexBlockBytes>& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

}  // namespace

bool DecodeSorbexBlock(std::span<const std::uint8_t> bytes, TSorbexDataBlock& b) {
  // A short input returns before any field is assigned, so b keeps its previous contents.
  if (bytes.size() < kSorbexBlockBytes) return false;
  b.resultSequenceNum = Get<std::int32_t>(bytes, 0);
  b.numSamples = Get<std::int32_t>(bytes, 4);
  b.InPhaseVoltage = Get<float>(bytes, 8);
  b.QuadVoltage = Get<float>(bytes, 12);
  b.InPhaseStdDev = Get<float>(bytes, 16);
  b.QuadStdDev = Get<float>(bytes, 20);
  b.InPhaseVoltageCh2 = Get<float>(bytes, 24);
  b.QuadVoltageCh2 = Get<float>(bytes, 28);
  b.InPhaseStdDevCh2 = Get<float>(bytes, 32);
  b.QuadStdDevCh2 = Get<float>(bytes, 36);
  b.measureTimer = Get<std::int32_t>(bytes, 40);
  b.harmonicMask = Get<std::uint16_t>(bytes, 44);
  // All nine slots are read whatever harmonicMask says; slots for absent harmonics carry whatever
  // bytes the block holds.
  for (std::size_t k = 0; k < b.h.size(); ++k) {
    const std::size_t at = kHarmonicsOffset + k * kHarmonicBytes;
    b.h[k] = {Get<float>(bytes, at), Get<float>(bytes, at + 4), Get<float>(bytes, at + 8), Get<float>(bytes, at + 12)};
  }
  return true;
}

std::array<std::uint8_t, kSorbexBlockBytes> EncodeSorbexBlock(const TSorbexDataBlock& b) {
  // The array starts zeroed. The writes below cover every byte from 0 to 190.
  std::array<std::uint8_t, kSorbexBlockBytes> bytes{};
  Put(bytes, 0, b.resultSequenceNum);
  Put(bytes, 4, b.numSamples);
  Put(bytes, 8, b.InPhaseVoltage);
  Put(bytes, 12, b.QuadVoltage);
  Put(bytes, 16, b.InPhaseStdDev);
  Put(bytes, 20, b.QuadStdDev);
  Put(bytes, 24, b.InPhaseVoltageCh2);
  Put(bytes, 28, b.QuadVoltageCh2);
  Put(bytes, 32, b.InPhaseStdDevCh2);
  Put(bytes, 36, b.QuadStdDevCh2);
  Put(bytes, 40, b.measureTimer);
  Put(bytes, 44, b.harmonicMask);
  for (std::size_t k = 0; k < b.h.size(); ++k) {
    const std::size_t at = kHarmonicsOffset + k * kHarmonicBytes;
    Put(bytes, at, b.h[k].inPhase);
    Put(bytes, at + 4, b.h[k].quadrature);
    Put(bytes, at + 8, b.h[k].inPhaseStdDev);
    Put(bytes, at + 12, b.h[k].quadStdDev);
  }
  return bytes;
}

}  // namespace sorbex::ac

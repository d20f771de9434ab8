/*
 * Checks the decoding and encoding of the AC module's result block. A hand-built byte image
 * decodes field by field and re-encodes to the same bytes. Short buffers are refused without
 * touching the output. A block the emulator builds from a window of samples decodes to that
 * window's statistics.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ac/SorbexDataBlock.h"
#include "sim/modules/AcResultBlock.h"

namespace sorbex::ac::test {
namespace {

template <typename T>
void Put(std::vector<std::uint8_t>& b, std::size_t at, T v) {
  // memcpy writes in host byte order at any offset, including the unaligned ones from 46 on.
  std::memcpy(b.data() + at, &v, sizeof(T));
}

TEST(SorbexDataBlock, DecodesEachFieldFromItsOffset) {
  // The buffer holds 200 bytes of 0xEE, more than the block; only the first kSorbexBlockBytes take
  // part in the round trip.
  std::vector<std::uint8_t> bytes(200, 0xEE);
  Put<std::int32_t>(bytes, 0, 12);
  Put<std::int32_t>(bytes, 4, 400);
  const float values[] = {1.5f, -2.5f, 0.01f, 0.02f, 3.5f, -4.5f, 0.03f, 0.04f};
  for (std::size_t i = 0; i < 8; ++i) Put(bytes, 8 + 4 * i, values[i]);
  Put<std::int32_t>(bytes, 40, 3);
  Put<std::uint16_t>(bytes, 44, 0x0206);
  for (std::size_t k = 0; k < 9; ++k) {
    // Harmonic slot k holds four floats of value 10k + j, so h[8]'s fourth float, quadStdDev, is
    // 83.
    for (std::size_t j = 0; j < 4; ++j) Put(bytes, 46 + 16 * k + 4 * j, static_cast<float>(k * 10 + j));
  }
  TSorbexDataBlock b;
  ASSERT_TRUE(DecodeSorbexBlock(bytes, b));
  EXPECT_EQ(b.resultSequenceNum, 12);
  EXPECT_EQ(b.numSamples, 400);
  EXPECT_EQ(b.InPhaseVoltage, 1.5f);
  EXPECT_EQ(b.QuadVoltage, -2.5f);
  EXPECT_EQ(b.QuadStdDev, 0.02f);
  EXPECT_EQ(b.InPhaseVoltageCh2, 3.5f);
  EXPECT_EQ(b.QuadStdDevCh2, 0.04f);
  EXPECT_EQ(b.measureTimer, 3);
  EXPECT_EQ(b.harmonicMask, 0x0206);
  // Offset 46 is not aligned for floats; every slot still reads whole.
  EXPECT_EQ(b.h[0].inPhase, 0);
  EXPECT_EQ(b.h[0].quadStdDev, 3);
  EXPECT_EQ(b.h[8].inPhase, 80);
  EXPECT_EQ(b.h[8].quadStdDev, 83);
  std::array<std::uint8_t, kSorbexBlockBytes> first{};
  std::copy_n(bytes.begin(), kSorbexBlockBytes, first.begin());
  EXPECT_EQ(EncodeSorbexBlock(b), first);
}

TEST(SorbexDataBlock, ShortBlocksAreRefused) {
  // The layout written in the first test ends at byte 190 (46 + 9 × 16), so 189 is one byte short.
  for (const std::size_t length : {std::size_t{0}, std::size_t{46}, std::size_t{189}}) {
    std::vector<std::uint8_t> bytes(length, 1);
    TSorbexDataBlock b;
    b.resultSequenceNum = 5;
    EXPECT_FALSE(DecodeSorbexBlock(bytes, b)) << length;
    EXPECT_EQ(b.resultSequenceNum, 5);
  }
}

// What the emulated module sends is what the driver decodes.
TEST(SorbexDataBlock, TheEmulatorsBlockDecodes) {
  std::vector<sim::modules::LockinSample> window(4);
  for (std::size_t i = 0; i < window.size(); ++i) {
    // Channel 1's in-phase value alternates ±1e-3 about 0.1. That gives a mean of 0.1 and a sample
    // deviation of sqrt(4e-6 / 3) = 1e-3·sqrt(4/3), while its constant quadrature has deviation 0.
    const double d = i % 2 == 0 ? 1e-3 : -1e-3;
    window[i].ch1 = {0.1 + d, -0.2};
    window[i].ch2 = {0.0, 0.05};
    window[i].harmonics[1] = {0.01, 0.02};  // harmonic 3
    window[i].harmonics[8] = {0.03, 0.04 + d};  // harmonic 10
  }
  sim::modules::AcResult r = sim::modules::ResultOf(window, 0x0204);
  r.sequence = 9;
  r.samples = 100;
  r.timerMs = 250;
  TSorbexDataBlock b;
  ASSERT_TRUE(DecodeSorbexBlock(sim::modules::EncodeAcResult(r), b));
  EXPECT_EQ(b.resultSequenceNum, 9);
  EXPECT_EQ(b.numSamples, 100);
  EXPECT_EQ(b.measureTimer, 250);
  EXPECT_FLOAT_EQ(b.InPhaseVoltage, 0.1f);
  EXPECT_FLOAT_EQ(b.QuadVoltage, -0.2f);
  EXPECT_FLOAT_EQ(b.InPhaseStdDev, static_cast<float>(1e-3 * std::sqrt(4.0 / 3.0)));
  EXPECT_EQ(b.QuadStdDev, 0);
  EXPECT_FLOAT_EQ(b.QuadVoltageCh2, 0.05f);
  // Only the harmonics in the mask are carried, packed from h[0]. Harmonic 3 lands in h[0],
  // harmonic 10 lands in h[1], and h[2] stays zero.
  EXPECT_EQ(b.harmonicMask, 0x0204);
  EXPECT_FLOAT_EQ(b.h[0].quadrature, 0.02f);
  EXPECT_FLOAT_EQ(b.h[1].inPhase, 0.03f);
  EXPECT_FLOAT_EQ(b.h[1].quadStdDev, static_cast<float>(1e-3 * std::sqrt(4.0 / 3.0)));
  EXPECT_EQ(b.h[2].inPhase, 0);
}

}  // namespace
}  // namespace sorbex::ac::test

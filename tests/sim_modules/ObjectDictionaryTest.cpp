/*
 * Tests ObjectDictionary on its own: typed entries stored and served little-endian, refusals that
 * return CANopen abort codes, and hooks and handlers that compute values when they are read. Read
 * and Write return 0 on success or the abort code.
 */
#include <gtest/gtest.h>

#include "cancomm/SdoAbort.h"
#include "sim/modules/ObjectDictionary.h"

namespace sorbex::sim::modules {
namespace {

namespace abort = cancomm::abort;
using Bytes = std::vector<std::uint8_t>;

TEST(ObjectDictionary, TypedEntriesReadAndWriteLittleEndian) {
  ObjectDictionary d;
  d.AddUnsigned(0x6000, 1, DataType::kUnsigned16, Access::kReadWrite, 0x1234);
  // 0xFE stored as an INTEGER8 reads back through Signed as -2 (two's complement).
  d.AddUnsigned(0x6000, 2, DataType::kInteger8, Access::kReadWrite, 0xFE);
  d.AddReal32(0x6000, 3, Access::kReadWrite, 2.5f);
  d.AddText(0x6000, 4, Access::kReadWrite, "A123");

  Bytes out;
  EXPECT_EQ(d.Read(0x6000, 1, out), 0u);
  // 0x1234 comes out low byte first.
  EXPECT_EQ(out, (Bytes{0x34, 0x12}));
  EXPECT_EQ(d.Signed(0x6000, 2), -2);
  EXPECT_FLOAT_EQ(d.Real32(0x6000, 3), 2.5f);
  EXPECT_EQ(d.Text(0x6000, 4), "A123");

  EXPECT_EQ(d.Write(0x6000, 1, Bytes{0xCD, 0xAB}), 0u);
  EXPECT_EQ(d.Unsigned(0x6000, 1), 0xABCDu);
  // Texts take any length.
  EXPECT_EQ(d.Write(0x6000, 4, Bytes{'x'}), 0u);
  EXPECT_EQ(d.Text(0x6000, 4), "x");
}

TEST(ObjectDictionary, RefusalsCarryTheirAbortCodes) {
  ObjectDictionary d;
  d.AddUnsigned(0x6000, 1, DataType::kUnsigned32, Access::kReadOnly, 1);
  d.AddUnsigned(0x6000, 2, DataType::kUnsigned8, Access::kWriteOnly, 1);
  d.AddUnsigned(0x6000, 3, DataType::kUnsigned16, Access::kReadWrite, 1);
  // A write hook sees the raw bytes and refuses by returning an abort code; 200 is above the limit
  // of 100.
  d.SetWriteHook(0x6000, 3, [](std::span<const std::uint8_t> v) { return v[0] > 100 ? abort::kValueRange : 0u; });

  Bytes out;
  struct Case {
    const char* what;
    std::uint32_t code;
    std::uint32_t expected;
  };
  // Each call runs while the vector is built, in the listed order, and only its code is kept for
  // the loop below.
  const std::vector<Case> cases{
      {"no object", d.Read(0x6001, 0, out), abort::kNoObject},
      {"no subindex", d.Read(0x6000, 9, out), abort::kNoSubindex},
      {"read-only", d.Write(0x6000, 1, Bytes{1, 2, 3, 4}), abort::kReadOnly},
      {"write-only", d.Read(0x6000, 2, out), abort::kWriteOnly},
      {"too long", d.Write(0x6000, 3, Bytes{1, 2, 3}), abort::kLengthTooHigh},
      {"too short", d.Write(0x6000, 3, Bytes{1}), abort::kLengthTooLow},
      {"hook refuses", d.Write(0x6000, 3, Bytes{200, 0}), abort::kValueRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.code, c.expected);
  }
  // A refused write leaves the value alone.
  EXPECT_EQ(d.Unsigned(0x6000, 3), 1u);
}

TEST(ObjectDictionary, HooksAndHandlersServeLiveValues) {
  ObjectDictionary d;
  int reads = 0;
  d.AddUnsigned(0x2003, 0, DataType::kUnsigned8, Access::kReadOnly, 0);
  // The read hook replaces the value on every read, so the second read returns 2.
  d.SetReadHook(0x2003, 0, [&](Bytes& value) {
    value.assign(1, static_cast<std::uint8_t>(++reads));
    return 0u;
  });
  // A handler serves a whole index. Its read function fills sub copies of sub, so subindex 3 gives
  // three bytes of 3, and the empty write function makes writes abort with kReadOnly.
  d.SetHandler(0x2100, {[](std::uint8_t sub, Bytes& out) {
                          out.assign(sub, sub);
                          return 0u;
                        },
                        {}});
  Bytes out;
  EXPECT_EQ(d.Read(0x2003, 0, out), 0u);
  EXPECT_EQ(d.Read(0x2003, 0, out), 0u);
  EXPECT_EQ(out, Bytes{2});
  EXPECT_EQ(d.Read(0x2100, 3, out), 0u);
  EXPECT_EQ(out, (Bytes{3, 3, 3}));
  EXPECT_EQ(d.Write(0x2100, 3, Bytes{1}), abort::kReadOnly);
}

}  // namespace
}  // namespace sorbex::sim::modules

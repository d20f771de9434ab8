/*
 * Exercises SDO reads and writes between the master and one simulated slave at node 3, over a
 * simulated bus whose frame count, per-frame delay, per-node delay and silencing the tests
 * control. Each test reads the fixture's manual clock before and after a transfer, so it can
 * assert exact millisecond differences rather than bounds. The parameterised pair runs uploads and
 * downloads of sizes from 0 to 1000 bytes and checks both the data and the frame count against
 * FramesFor. The remaining tests cover delays, timeouts, abort codes, short buffers and argument
 * checks, using the fixture's Read and Write helpers and the ZV_ calls directly.
 */
#include <gtest/gtest.h>

#include "BusFixture.h"
#include "cancomm/CanMaster.h"
#include "cancomm/SdoAbort.h"

namespace sorbex::cancomm::test {
namespace {

using sim::modules::Access;
using sim::modules::DataType;

// Node number of the only slave the fixture adds, which is why Slave() can return the first entry
// of slaves_.
constexpr int kNode = 3;
// Index of the read-write domain entry, subindex 1, that most tests use; the tests store anything
// from 0 to 1000 bytes in it.
constexpr std::uint16_t kDomain = 0x3000;

// The parameter is the payload length in bytes; the TEST_F cases share the fixture but do not use
// it.
class SdoTransferTest : public BusFixture, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // Builds the slave and its domain entry before every test, then advances the clock 1 ms; timing
  // tests subtract a start reading they take themselves.
  SdoTransferTest() {
    sim::modules::CanSlave& slave = AddSlave(kNode);
    slave.Locked([](auto& d) { d.Add(kDomain, 1, DataType::kDomain, Access::kReadWrite); });
    platform_.clock().Advance(1);
  }
  sim::modules::CanSlave& Slave() { return *slaves_.front(); }
  // Frames of one transfer: two for an expedited one, two per segment more for a segmented one.
  static std::uint64_t FramesFor(std::size_t size) {
    // Sizes 1 to 4 are expedited: one request and one answer. Any other size, including 0, takes
    // the initiate pair plus one request-answer pair per started 7 bytes, with at least one pair.
    // So 20 bytes give 2 + 2*3 = 8 frames, 8 bytes give 2 + 2*2 = 6, and 0 bytes give 2 + 2*1 = 4.
    return size >= 1 && size <= 4 ? 2 : 2 + 2 * std::max<std::size_t>((size + 6) / 7, 1);
  }
};

TEST_P(SdoTransferTest, UploadArrivesWhole) {
  const std::size_t size = GetParam();
  const std::vector<std::uint8_t> expected = Pattern(size);
  Slave().Locked([&](auto& d) { d.SetRaw(kDomain, 1, expected); });
  const std::uint64_t before = bus_->FramesCarried();
  const std::int64_t startMs = platform_.clock().NowMs();

  std::vector<std::uint8_t> got;
  ASSERT_EQ(Read(kNode, kDomain, 1, got), ZV_OK);
  EXPECT_EQ(got, expected);
  // Counting frames checks which transfer type was chosen for each size, not only that the data
  // arrived.
  EXPECT_EQ(bus_->FramesCarried() - before, FramesFor(size));
  // With no bus delay the whole exchange runs within one step of the manual clock.
  EXPECT_EQ(platform_.clock().NowMs() - startMs, 1);
}

TEST_P(SdoTransferTest, DownloadArrivesWhole) {
  const std::size_t size = GetParam();
  const std::vector<std::uint8_t> data = Pattern(size, 9);
  const std::uint64_t before = bus_->FramesCarried();

  ASSERT_EQ(Write(kNode, kDomain, 1, data), ZV_OK);
  EXPECT_EQ(Slave().Locked([](auto& d) { return d.Raw(kDomain, 1); }), data);
  EXPECT_EQ(bus_->FramesCarried() - before, FramesFor(size));
}

// The sizes sit on the boundaries: 0, the expedited limit 4 and the next size 5, the one- and
// two-segment edges 7, 8 and 14, and two long transfers.
INSTANTIATE_TEST_SUITE_P(Sizes, SdoTransferTest, ::testing::Values(0, 1, 2, 3, 4, 5, 7, 8, 14, 20, 190, 1000));

TEST_F(SdoTransferTest, BusDelayCountsOncePerFrame) {
  // Every frame waits 5 ms whichever way it travels, so the elapsed time is 5 ms times
  // FramesFor(20).
  bus_->SetDelayMs(5);
  Slave().Locked([&](auto& d) { d.SetRaw(kDomain, 1, Pattern(20)); });
  std::vector<std::uint8_t> got;
  const std::int64_t start = platform_.clock().NowMs();
  ASSERT_EQ(Read(kNode, kDomain, 1, got), ZV_OK);
  EXPECT_EQ(got, Pattern(20));
  EXPECT_EQ(platform_.clock().NowMs() - start, 5 * 8);  // 8 frames for three segments
}

TEST_F(SdoTransferTest, SlowNodeAnswersLateOrTimesOut) {
  std::vector<std::uint8_t> got;
  bus_->SetNodeDelayMs(kNode, 400);
  std::int64_t start = platform_.clock().NowMs();
  EXPECT_EQ(Read(kNode, 0x1000, 0, got), ZV_OK);
  EXPECT_EQ(platform_.clock().NowMs() - start, 800);  // request and answer both carry the node's number
  // At 600 ms a frame, the two frames of the 2-byte expedited write would need 1200 ms, so the
  // write stops at the default timeout instead.
  bus_->SetNodeDelayMs(kNode, 600);
  start = platform_.clock().NowMs();
  EXPECT_EQ(Write(kNode, kDomain, 1, Pattern(2)), ZV_TIMEOUT);
  EXPECT_EQ(platform_.clock().NowMs() - start, CanMaster::kDefaultSdoTimeoutMs);
  // The late answer to the abandoned transfer does not disturb the next one.
  bus_->SetNodeDelayMs(kNode, 0);
  // Six bytes make this a segmented upload of FramesFor(6) = 4 frames, unlike the 2-byte write
  // before it.
  Slave().Locked([&](auto& d) { d.SetRaw(kDomain, 1, Pattern(6)); });
  platform_.clock().Advance(1000);
  EXPECT_EQ(Read(kNode, kDomain, 1, got), ZV_OK);
  EXPECT_EQ(got, Pattern(6));
}

TEST_F(SdoTransferTest, AbortsReachTheCallerWithTheirCodes) {
  // The 32-bit read-only and write-only objects and the 16-bit object, which takes exactly two
  // bytes, provoke the refusals below.
  Slave().Locked([](auto& d) {
    d.AddUnsigned(0x3001, 0, DataType::kUnsigned32, Access::kReadOnly, 7);
    d.AddUnsigned(0x3002, 0, DataType::kUnsigned32, Access::kWriteOnly, 0);
    d.AddUnsigned(0x3003, 0, DataType::kUnsigned16, Access::kReadWrite, 0);
  });
  // 0x3004 has no dictionary entry of its own; the injected abort makes reads of it come back with
  // abort::kHardware.
  Slave().InjectAbort(0x3004, 0, abort::kHardware);
  struct Case {
    const char* what;
    bool write;
    std::uint16_t index;
    std::uint8_t sub;
    std::vector<std::uint8_t> data;
    std::uint32_t code;
  };
  // The last case uses 12 bytes, so the refusal comes on a segmented download rather than an
  // expedited one.
  const std::vector<Case> cases{
      {"missing object", false, 0x3FFF, 0, {}, abort::kNoObject},
      {"missing subindex", false, 0x3001, 9, {}, abort::kNoSubindex},
      {"write to read-only", true, 0x3001, 0, {1, 2, 3, 4}, abort::kReadOnly},
      {"read of write-only", false, 0x3002, 0, {}, abort::kWriteOnly},
      {"too long", true, 0x3003, 0, {1, 2, 3}, abort::kLengthTooHigh},
      {"too short", true, 0x3003, 0, {1}, abort::kLengthTooLow},
      {"injected", false, 0x3004, 0, {}, abort::kHardware},
      {"segmented write refused", true, 0x3001, 0, Pattern(12), abort::kReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t code = 0;
    std::vector<std::uint8_t> got;
    // got is fresh each round, so an empty got after a failed read shows that no partial data was
    // handed back.
    const std::int16_t status = c.write ? Write(kNode, c.index, c.sub, c.data, &code) : Read(kNode, c.index, c.sub, got, 64, &code);
    EXPECT_EQ(status, ZV_SDO_ABORTED);
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(got.empty());
  }
  // The channel is usable after every abort.
  std::vector<std::uint8_t> got;
  EXPECT_EQ(Read(kNode, 0x3001, 0, got), ZV_OK);
  // The value 7, stored as a 32-bit number, comes back as four bytes with the lowest byte first.
  EXPECT_EQ(got, (std::vector<std::uint8_t>{7, 0, 0, 0}));
}

TEST_F(SdoTransferTest, UnansweredTransferTimesOutWithStatus10) {
  struct Case {
    const char* what;
    std::function<void()> silence;
    std::function<void()> restore;
  };
  // Three ways of silencing the slave: at the bus, for the whole module, and for the one domain
  // entry. Each case's restore undoes its own silence before the next case runs.
  const std::vector<Case> cases{
      {"silent node on the bus", [&] { bus_->SetNodeSilent(kNode, true); }, [&] { bus_->SetNodeSilent(kNode, false); }},
      {"module gives no answers", [&] { Slave().SetMuted(true); }, [&] { Slave().SetMuted(false); }},
      {"one object unanswered", [&] { Slave().MuteObject(kDomain, 1); }, [&] { Slave().MuteObject(kDomain, 1, false); }},
  };
  Slave().Locked([&](auto& d) { d.SetRaw(kDomain, 1, Pattern(4)); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.silence();
    std::uint32_t code = 0;
    std::vector<std::uint8_t> got;
    const std::int64_t start = platform_.clock().NowMs();
    EXPECT_EQ(Read(kNode, kDomain, 1, got, 64, &code), ZV_TIMEOUT);
    // A timed-out read also fills the code with abort::kTimedOut, although no abort frame came
    // from the node.
    EXPECT_EQ(code, abort::kTimedOut);
    EXPECT_EQ(platform_.clock().NowMs() - start, CanMaster::kDefaultSdoTimeoutMs);
    EXPECT_EQ(Write(kNode, kDomain, 1, Pattern(3)), ZV_TIMEOUT);
    c.restore();
    // The entry is set again because the timed-out 3-byte write may or may not have reached it;
    // the check below then compares against a known Pattern(4).
    Slave().Locked([&](auto& d) { d.SetRaw(kDomain, 1, Pattern(4)); });
    EXPECT_EQ(Read(kNode, kDomain, 1, got), ZV_OK);
    EXPECT_EQ(got, Pattern(4));
  }
}

TEST_F(SdoTransferTest, TimeOutIsSettableAndCountsFromTheLastAnswer) {
  // The 50 ms limit stays in force for the rest of this test, including the slow transfer below.
  ASSERT_TRUE(SetSdoTimeoutMs(board_, 50));
  bus_->SetNodeSilent(kNode, true);
  std::vector<std::uint8_t> got;
  const std::int64_t start = platform_.clock().NowMs();
  EXPECT_EQ(Read(kNode, kDomain, 1, got), ZV_TIMEOUT);
  EXPECT_EQ(platform_.clock().NowMs() - start, 50);
  bus_->SetNodeSilent(kNode, false);
  // 190 bytes at 20 ms a frame take 1.2 s in all, but no answer is ever 50 ms late.
  bus_->SetDelayMs(20);
  Slave().Locked([&](auto& d) { d.SetRaw(kDomain, 1, Pattern(190)); });
  // Each request and its answer span 40 ms, two frames at 20 ms each, which is under the 50 ms
  // limit even though the 58 frames of the whole read take 1160 ms.
  EXPECT_EQ(Read(kNode, kDomain, 1, got), ZV_OK);
  EXPECT_EQ(got, Pattern(190));
}

TEST_F(SdoTransferTest, ReplyLongerThanTheBufferIsRefusedAndNothingCopied) {
  struct Case {
    std::size_t size;
    std::uint16_t capacity;
    std::int16_t status;
  };
  // The cases sit around the limit: a 4-byte expedited value into 2 bytes, a 190-byte segmented
  // value into 100, 189 and exactly 190 bytes, and an empty value into a zero-capacity buffer.
  for (const Case c : {Case{4, 2, ZV_BUFFER_TOO_SMALL}, Case{190, 100, ZV_BUFFER_TOO_SMALL},
                       Case{190, 189, ZV_BUFFER_TOO_SMALL}, Case{190, 190, ZV_OK}, Case{4, 4, ZV_OK},
                       Case{0, 0, ZV_OK}}) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.capacity);
    Slave().Locked([&](auto& d) { d.SetRaw(kDomain, 1, Pattern(c.size)); });
    // Eight extra bytes of 0xEE past the capacity reveal any write beyond it; after a refusal the
    // whole buffer must still hold 0xEE.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.capacity) + 8, 0xEE);
    // Starting at 0xFFFF shows that the call sets length: to the size on success and to 0 on
    // refusal.
    std::uint16_t length = 0xFFFF;
    std::uint32_t code = 0;
    EXPECT_EQ(ZV_ReadSDO(board_, kNode, 1, kDomain, 1, &length, buffer.data(), c.capacity, &code), c.status);
    if (c.status == ZV_OK) {
      EXPECT_EQ(length, c.size);
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.size), Pattern(c.size).begin()));
    } else {
      EXPECT_EQ(length, 0);
      EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
    }
    EXPECT_TRUE(std::all_of(buffer.begin() + c.capacity, buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
  }
  // The refused segmented upload was aborted, so the node serves the next one.
  std::vector<std::uint8_t> got;
  EXPECT_EQ(Read(kNode, kDomain, 1, got), ZV_OK);
}

TEST_F(SdoTransferTest, CallsWithBadArgumentsAreRefused) {
  std::uint8_t data[8] = {};
  std::uint16_t length = 0;
  std::uint32_t code = 0;
  EXPECT_EQ(ZV_ReadSDO(999, kNode, 1, kDomain, 1, &length, data, 8, &code), ZV_BAD_HANDLE);
  // Node numbers 0 and 128 are refused, as are a third argument of 2 where the other calls pass 1,
  // and null length, data or write pointers.
  EXPECT_EQ(ZV_ReadSDO(board_, 0, 1, kDomain, 1, &length, data, 8, &code), ZV_BAD_ARGUMENT);
  EXPECT_EQ(ZV_ReadSDO(board_, 128, 1, kDomain, 1, &length, data, 8, &code), ZV_BAD_ARGUMENT);
  EXPECT_EQ(ZV_ReadSDO(board_, kNode, 2, kDomain, 1, &length, data, 8, &code), ZV_BAD_ARGUMENT);
  EXPECT_EQ(ZV_ReadSDO(board_, kNode, 1, kDomain, 1, nullptr, data, 8, &code), ZV_BAD_ARGUMENT);
  EXPECT_EQ(ZV_ReadSDO(board_, kNode, 1, kDomain, 1, &length, nullptr, 8, &code), ZV_BAD_ARGUMENT);
  EXPECT_EQ(ZV_WriteSDO(board_, kNode, 1, kDomain, 1, 4, nullptr, &code), ZV_BAD_ARGUMENT);
  EXPECT_EQ(ZV_WritePDO(board_, kNode, 5, data), ZV_BAD_ARGUMENT);
  EXPECT_EQ(ZV_CreatePDO(board_, kNode, 0, 0, 1, 8, 7, 0x183, 0), ZV_BAD_ARGUMENT);
  // With no sync received, a valid board reports ZV_QUEUE_EMPTY; only the unknown handle 999 gives
  // ZV_BAD_HANDLE.
  EXPECT_EQ(ZV_CheckSync(board_), ZV_QUEUE_EMPTY);
  EXPECT_EQ(ZV_CheckSync(999), ZV_BAD_HANDLE);
}

}  // namespace
}  // namespace sorbex::cancomm::test

/*
 * Tests SdoServer one frame at a time, with FixedObject behind it as the object store. Request
 * builds an 8-byte client frame on 0x603 for index 0x3000 subindex 1, so answers for node 3 come
 * on 0x583; AbortCodeOf pulls the code out of an abort answer. The tests cover a segmented upload,
 * protocol errors, an oversized download and a client abort.
 */
#include <gtest/gtest.h>

#include "cancomm/SdoAbort.h"
#include "sim/modules/SdoServer.h"

namespace sorbex::sim::modules {
namespace {

using cancomm::CanFrame;
namespace abort = cancomm::abort;

// Serves the same value for every index and subindex, and keeps the last bytes written.
class FixedObject final : public ObjectAccess {
 public:
  std::vector<std::uint8_t> value;
  std::vector<std::uint8_t> written;
  std::uint32_t ReadObject(std::uint16_t, std::uint8_t, std::vector<std::uint8_t>& out) override {
    out = value;
    return 0;
  }
  std::uint32_t WriteObject(std::uint16_t, std::uint8_t, std::span<const std::uint8_t> v) override {
    written.assign(v.begin(), v.end());
    return 0;
  }
};

CanFrame Request(std::uint8_t command, std::uint32_t data = 0) {
  CanFrame frame;
  frame.id = 0x603;
  frame.length = 8;
  // Bytes 1 and 2 hold index 0x3000 little-endian, byte 3 the subindex, and bytes 4 to 7 the data
  // set just below.
  frame.data = {command, 0x00, 0x30, 1, 0, 0, 0, 0};
  cancomm::PutU32(&frame.data[4], data);
  return frame;
}

std::uint32_t AbortCodeOf(const std::optional<CanFrame>& frame) {
  // 0x80 in the command byte marks an abort; any other answer, or none, gives 0.
  if (!frame || frame->data[0] != 0x80) return 0;
  return cancomm::GetU32(&frame->data[4]);
}

TEST(SdoServer, SegmentedUploadAlternatesTheToggleAndMarksTheEnd) {
  FixedObject object;
  object.value.assign(10, 0xAB);
  SdoServer server(3, object);
  auto answer = server.OnRequest(Request(0x40));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->id, 0x583);
  // 0x41 starts a segmented upload with the size given; the size, 10, is in bytes 4 to 7.
  EXPECT_EQ(answer->data[0], 0x41);
  EXPECT_EQ(cancomm::GetU32(&answer->data[4]), 10u);
  answer = server.OnRequest(Request(0x60));
  EXPECT_EQ(answer->data[0], 0x00);  // toggle 0, 7 bytes, more to come
  answer = server.OnRequest(Request(0x70));
  // Ten bytes go as 7 and then 3: the last segment has toggle bit 0x10, 7 - 3 = 4 unused bytes in
  // bits 1 to 3, and bit 0 set as the end mark.
  EXPECT_EQ(answer->data[0], 0x10 | (4 << 1) | 1);  // toggle 1, 3 bytes, last
}

TEST(SdoServer, ProtocolErrorsAreAborted) {
  FixedObject object;
  object.value.assign(10, 1);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> commands;
    std::uint32_t code;
  };
  const std::vector<Case> cases{
      {"segment without a transfer", {0x60}, abort::kCommandSpecifier},
      {"toggle not alternated", {0x40, 0x60, 0x60}, abort::kToggleBit},
      {"unknown command", {0xE0}, abort::kCommandSpecifier},
      {"download segment without a transfer", {0x00}, abort::kCommandSpecifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, so no transfer is left over from the one before.
    SdoServer server(3, object);
    std::optional<CanFrame> answer;
    for (const std::uint8_t command : c.commands) answer = server.OnRequest(Request(command));
    EXPECT_EQ(AbortCodeOf(answer), c.code);
  }
}

TEST(SdoServer, OversizedDownloadIsRefusedBeforeAnyData) {
  FixedObject object;
  SdoServer server(3, object);
  // 0x21 starts a download with the size given; 0x10000 bytes are refused with kOutOfMemory before
  // any segment is sent.
  EXPECT_EQ(AbortCodeOf(server.OnRequest(Request(0x21, 0x10000))), abort::kOutOfMemory);
  // A client abort ends a transfer quietly.
  EXPECT_TRUE(server.OnRequest(Request(0x21, 3)));
  EXPECT_FALSE(server.OnRequest(Request(0x80, abort::kTimedOut)));
  EXPECT_EQ(AbortCodeOf(server.OnRequest(Request(0x01))), abort::kCommandSpecifier);
}

}  // namespace
}  // namespace sorbex::sim::modules

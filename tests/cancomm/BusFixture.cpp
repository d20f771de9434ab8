/*
 * Implements the cancomm test fixture and the collecting callbacks that the board tests rely on. A
 * single process-wide Sink() holds the board handle the callbacks drain and the items they gather.
 * The constructor registers a transport factory on the fixture's own bus, opens board_ and resets
 * the sink. The destructor releases the board, drops the slaves and unregisters the factory.
 */
#include "BusFixture.h"

namespace sorbex::cancomm::test {

Collected& Sink() {
  // A function-local static, shared by every test in the process and built on first use.
  static Collected collected;
  return collected;
}

// Each collector drains its queue until the read fails. It locks only around each push, so a test
// can copy the items in between.
void CollectPdos() {
  Collected& sink = Sink();
  // Counts calls, not items.
  ++sink.pdoCalls;
  PdoItem item;
  while (ZV_ReadPDOEx(sink.board, &item.node, &item.pdo, &item.length, item.data.data(), &item.timeStamp) == ZV_OK) {
    std::lock_guard lock(sink.mutex);
    sink.pdos.push_back(item);
  }
}

void CollectEmergencies() {
  Collected& sink = Sink();
  EmcyItem item;
  while (ZV_GetEmergencyObj(sink.board, &item.node, &item.errorCode, &item.description, item.data.data()) == ZV_OK) {
    std::lock_guard lock(sink.mutex);
    sink.emcys.push_back(item);
  }
}

void CollectEvents() {
  Collected& sink = Sink();
  EventItem item;
  while (ZV_GetEvent(sink.board, &item.event, &item.node, &item.data1, &item.data2) == ZV_OK) {
    std::lock_guard lock(sink.mutex);
    sink.events.push_back(item);
  }
}

BusFixture::BusFixture() {
  // The factory captures a copy of the shared bus pointer, so every board it opens gets its own
  // port on this fixture's bus.
  RegisterTransportFactory([bus = bus_] { return bus->Open(); });
  EXPECT_EQ(ZV_InitBoard(&board_, 0, 0, 0, 0), ZV_OK);
  Collected& sink = Sink();
  // The handle is set before the clear, so the callbacks of the new board drain the right board.
  sink.board = board_;
  std::lock_guard lock(sink.mutex);
  sink.pdos.clear();
  sink.emcys.clear();
  sink.events.clear();
  sink.pdoCalls = 0;
}

BusFixture::~BusFixture() {
  // A test that released board_ itself has set it to 0, so only then is the release skipped.
  if (board_ != 0) ZV_ReleaseBoard(board_);
  slaves_.clear();
  // The empty factory sends boards opened after this test back to the process bus.
  RegisterTransportFactory({});
}

sim::modules::CanSlave& BusFixture::AddSlave(int node) {
  slaves_.push_back(std::make_unique<sim::modules::CanSlave>(node, bus_->Open()));
  slaves_.back()->PowerOn();
  return *slaves_.back();
}

void BusFixture::StartCallbacks() {
  ASSERT_EQ(ZV_DefineCallbacks(board_, CollectPdos, CollectEmergencies, CollectEvents, nullptr), ZV_OK);
  ASSERT_EQ(ZV_InitInterface(board_, 0, 0), ZV_OK);
}

void BusFixture::Advance(std::int64_t ms) {
  platform_.clock().Advance(ms);
  WaitCallbacksIdle(board_);
}

std::vector<std::uint8_t> BusFixture::Pattern(std::size_t size, std::uint8_t seed) const {
  std::vector<std::uint8_t> bytes(size);
  // Each byte is seed + 7 * i modulo 256; for example, seed 2 gives 2, 9, 16.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 7 * i);
  return bytes;
}

std::int16_t BusFixture::Read(int node, std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>& out,
                              std::uint16_t capacity, std::uint32_t* abortCode) {
  // The buffer is filled with 0xEE so that any byte past the reported length would show, and out
  // keeps only length bytes.
  std::vector<std::uint8_t> buffer(capacity, 0xEE);
  std::uint16_t length = 0;
  std::uint32_t code = 0;
  const std::int16_t status = ZV_ReadSDO(board_, static_cast<std::uint8_t>(node), 1, index, sub, &length,
                                         buffer.data(), capacity, &code);
  if (abortCode != nullptr) *abortCode = code;
  out.assign(buffer.begin(), buffer.begin() + length);
  return status;
}

std::int16_t BusFixture::Write(int node, std::uint16_t index, std::uint8_t sub, const std::vector<std::uint8_t>& data,
                               std::uint32_t* abortCode) {
  std::uint32_t code = 0;
  const std::int16_t status = ZV_WriteSDO(board_, static_cast<std::uint8_t>(node), 1, index, sub,
                                          static_cast<std::uint16_t>(data.size()), data.data(), &code);
  if (abortCode != nullptr) *abortCode = code;
  return status;
}

}  // namespace sorbex::cancomm::test

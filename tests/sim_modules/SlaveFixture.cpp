/*
 * Common fixture for the CanSlave tests: a probe port records every frame on the bus under
 * probeMutex_, the board is initialised through a factory that opens ports on bus_, and a
 * RecordingSlave for kNode is powered on, with 1 ms of test time to boot. Read and Write wrap the
 * board's SDO calls for kNode and can pass back the abort code. Sent filters the recorded frames
 * by function and node.
 */
#include "SlaveFixture.h"

namespace sorbex::sim::modules::test {

SlaveFixture::SlaveFixture() {
  probe_ = bus_->Open();
  // The receiver appends to seen_, which the tests read too, so both sides lock probeMutex_.
  probe_->SetReceiver([this](const cancomm::CanFrame& frame) {
    std::lock_guard lock(probeMutex_);
    seen_.push_back(frame);
  });
  cancomm::RegisterTransportFactory([bus = bus_] { return bus->Open(); });
  EXPECT_EQ(ZV_InitBoard(&board_, 0, 0, 0, 0), ZV_OK);
  slave_ = std::make_unique<RecordingSlave>(kNode, bus_->Open());
  slave_->PowerOn();
  platform_.clock().Advance(1);
}

// The board is released first, then the slave and the probe, and only then is the transport
// factory cleared.
SlaveFixture::~SlaveFixture() {
  ZV_ReleaseBoard(board_);
  slave_.reset();
  probe_->Close();
  cancomm::RegisterTransportFactory({});
}

std::int16_t SlaveFixture::Read(std::uint16_t index, std::uint8_t sub, Bytes& out, std::uint32_t* abortCode) {
  // The buffer limits a reply to 1024 bytes.
  Bytes buffer(1024);
  std::uint16_t length = 0;
  std::uint32_t code = 0;
  const std::int16_t status = ZV_ReadSDO(board_, kNode, 1, index, sub, &length, buffer.data(), 1024, &code);
  if (abortCode != nullptr) *abortCode = code;
  out.assign(buffer.begin(), buffer.begin() + length);
  return status;
}

std::int16_t SlaveFixture::Write(std::uint16_t index, std::uint8_t sub, const Bytes& data, std::uint32_t* abortCode) {
  std::uint32_t code = 0;
  const std::int16_t status =
      ZV_WriteSDO(board_, kNode, 1, index, sub, static_cast<std::uint16_t>(data.size()), data.data(), &code);
  if (abortCode != nullptr) *abortCode = code;
  return status;
}

std::uint32_t SlaveFixture::ReadU32(std::uint16_t index, std::uint8_t sub) {
  Bytes out;
  EXPECT_EQ(Read(index, sub, out), ZV_OK);
  // Resizing pads a short reply with zeros, or cuts a long one, so GetU32 always reads four bytes.
  out.resize(4);
  return cancomm::GetU32(out.data());
}

std::vector<cancomm::CanFrame> SlaveFixture::Sent(std::uint16_t function) const {
  std::lock_guard lock(probeMutex_);
  std::vector<cancomm::CanFrame> frames;
  for (const auto& frame : seen_) {
    // Keeps only frames whose identifier carries this function code and kNode.
    if (cancomm::cob::FunctionOf(frame.id) == function && cancomm::cob::NodeOf(frame.id) == kNode) frames.push_back(frame);
  }
  return frames;
}

}  // namespace sorbex::sim::modules::test

/*
 * Turns each 8-byte request into at most one answer, keeping one transfer at a time in state_,
 * index_, subindex_ and buffer_. An upload reads the whole value through ObjectAccess at its
 * initiate and then hands it out seven bytes per segment; a download gathers segments into buffer_
 * and writes it only when the last one arrives. Any abort returns the server to idle, so the
 * client must begin again with an initiate.
 */
#include "sim/modules/SdoServer.h"

#include <algorithm>

#include "cancomm/SdoAbort.h"

namespace sorbex::sim::modules {

using cancomm::CanFrame;
namespace abort = cancomm::abort;

CanFrame SdoServer::Answer(std::uint8_t command) const {
  CanFrame frame;
  frame.id = static_cast<std::uint16_t>(cancomm::cob::kSdoTx + node_);
  frame.length = 8;
  frame.data[0] = command;
  cancomm::PutU16(&frame.data[1], index_);
  frame.data[3] = subindex_;
  return frame;
}

CanFrame SdoServer::Abort(std::uint32_t code) {
  CanFrame frame = Answer(0x80);
  cancomm::PutU32(&frame.data[4], code);
  state_ = State::kIdle;
  return frame;
}

CanFrame SdoServer::UploadSegment(bool toggle) {
  const std::size_t count = std::min<std::size_t>(buffer_.size() - offset_, 7);
  const bool last = offset_ + count == buffer_.size();
  CanFrame frame;
  frame.id = static_cast<std::uint16_t>(cancomm::cob::kSdoTx + node_);
  frame.length = 8;
  // Bit 4 echoes the toggle, bits 1 to 3 count unused bytes and bit 0 marks the last segment; for
  // a 10-byte value the second segment carries 3 bytes and reads 0x19 when toggled.
  frame.data[0] = static_cast<std::uint8_t>((toggle ? 0x10 : 0) | (7 - count) << 1 | (last ? 1 : 0));
  std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(offset_), count, frame.data.begin() + 1);
  offset_ += count;
  if (last) state_ = State::kIdle;
  return frame;
}

std::optional<CanFrame> SdoServer::OnRequest(const CanFrame& frame) {
  // Frames of any other length get no answer and leave the state as it was.
  if (frame.length != 8) return std::nullopt;
  const std::uint8_t command = frame.data[0];
  const int ccs = command >> 5;
  const bool toggle = command & 0x10;
  switch (ccs) {
    case 2: {  // upload initiate
      index_ = cancomm::GetU16(&frame.data[1]);
      subindex_ = frame.data[3];
      if (const std::uint32_t code = access_.ReadObject(index_, subindex_, buffer_); code != 0) return Abort(code);
      if (!buffer_.empty() && buffer_.size() <= 4) {
        state_ = State::kIdle;
        // Values of one to four bytes go back expedited with the count of unused bytes in bits 2
        // and 3; a 2-byte value gives 0x4B.
        CanFrame answer = Answer(static_cast<std::uint8_t>(0x43 | (4 - buffer_.size()) << 2));
        std::copy(buffer_.begin(), buffer_.end(), answer.data.begin() + 4);
        return answer;
      }
      state_ = State::kUpload;
      offset_ = 0;
      toggle_ = false;
      CanFrame answer = Answer(0x41);
      cancomm::PutU32(&answer.data[4], static_cast<std::uint32_t>(buffer_.size()));
      return answer;
    }
    case 3:  // upload segment
      if (state_ != State::kUpload) return Abort(abort::kCommandSpecifier);
      if (toggle != toggle_) return Abort(abort::kToggleBit);
      toggle_ = !toggle_;
      return UploadSegment(toggle);
    case 1: {  // download initiate
      index_ = cancomm::GetU16(&frame.data[1]);
      subindex_ = frame.data[3];
      if (command & 0x02) {
        // With the size bit the unused-byte count is taken off four, so 0x2F carries one byte;
        // without it all four bytes are written.
        const std::size_t size = (command & 0x01) ? 4 - (command >> 2 & 0x03) : 4;
        const std::span<const std::uint8_t> value(frame.data.data() + 4, size);
        state_ = State::kIdle;
        if (const std::uint32_t code = access_.WriteObject(index_, subindex_, value); code != 0) return Abort(code);
        return Answer(0x60);
      }
      // Cleared first so a size announced for an earlier transfer is never checked against this
      // one.
      announced_.reset();
      if (command & 0x01) {
        announced_ = cancomm::GetU32(&frame.data[4]);
        if (*announced_ > kMaxDownload) return Abort(abort::kOutOfMemory);
      }
      state_ = State::kDownload;
      buffer_.clear();
      toggle_ = false;
      return Answer(0x60);
    }
    case 0: {  // download segment
      if (state_ != State::kDownload) return Abort(abort::kCommandSpecifier);
      if (toggle != toggle_) return Abort(abort::kToggleBit);
      // Each segment's bytes are seven less its unused-byte count, and the total is held to
      // kMaxDownload.
      const std::size_t count = 7 - (command >> 1 & 0x07);
      if (buffer_.size() + count > kMaxDownload) return Abort(abort::kOutOfMemory);
      buffer_.insert(buffer_.end(), frame.data.begin() + 1, frame.data.begin() + 1 + static_cast<std::ptrdiff_t>(count));
      CanFrame answer;
      answer.id = static_cast<std::uint16_t>(cancomm::cob::kSdoTx + node_);
      answer.length = 8;
      answer.data[0] = static_cast<std::uint8_t>(0x20 | (toggle ? 0x10 : 0));
      toggle_ = !toggle_;
      // On the last segment the server returns to idle before the checks, and an abort from the
      // size check or the write replaces the acknowledgement built above.
      if (command & 0x01) {
        state_ = State::kIdle;
        if (announced_ && *announced_ != buffer_.size()) return Abort(abort::kLengthMismatch);
        if (const std::uint32_t code = access_.WriteObject(index_, subindex_, buffer_); code != 0) return Abort(code);
      }
      return answer;
    }
    case 4:  // the client gave up
      state_ = State::kIdle;
      return std::nullopt;
    default:
      return Abort(abort::kCommandSpecifier);
  }
}

}  // namespace sorbex::sim::modules

/*
 * Runs one SDO transfer at a time for a single node as a state machine. A Start call records the
 * object and returns the initiate request. Each server frame goes through OnResponse, which
 * returns the next request or an abort, or finishes the transfer. TakeResult hands back the
 * outcome and returns the client to idle. Segments carry a toggle bit that both sides must keep in
 * step, and any failure status empties the data.
 */
#include "cancomm/SdoClient.h"

#include <algorithm>

#include "cancomm/SdoAbort.h"
#include "cancomm/ZvApi.h"

namespace sorbex::cancomm {

CanFrame SdoClient::Frame(std::uint8_t command) const {
  CanFrame frame;
  frame.id = static_cast<std::uint16_t>(cob::kSdoRx + node_);
  frame.length = 8;
  frame.data[0] = command;
  PutU16(&frame.data[1], index_);
  frame.data[3] = subindex_;
  return frame;
}

CanFrame SdoClient::StartUpload(std::uint16_t index, std::uint8_t subindex, std::size_t capacity) {
  index_ = index;
  subindex_ = subindex;
  // Capacity is clamped to kMaxUpload, so a larger buffer still receives at most 65535 bytes.
  capacity_ = std::min(capacity, kMaxUpload);
  announced_.reset();
  result_ = Result{};
  toggle_ = false;
  state_ = State::kUploadInitiate;
  return Frame(0x40);
}

CanFrame SdoClient::StartDownload(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t> data) {
  index_ = index;
  subindex_ = subindex;
  result_ = Result{};
  result_.data = std::move(data);
  offset_ = 0;
  toggle_ = false;
  lastSent_ = false;
  state_ = State::kDownloadInitiate;
  const std::size_t size = result_.data.size();
  expedited_ = size >= 1 && size <= 4;
  if (expedited_) {
    // Bits 2 and 3 hold the count of unused bytes, so 3 bytes give 0x23 | 1 << 2 = 0x27.
    CanFrame frame = Frame(static_cast<std::uint8_t>(0x23 | (4 - size) << 2));
    std::copy(result_.data.begin(), result_.data.end(), frame.data.begin() + 4);
    return frame;
  }
  // Empty data, or data longer than 4 bytes, goes segmented, with the total size in bytes 4 to 7.
  CanFrame frame = Frame(0x21);
  PutU32(&frame.data[4], static_cast<std::uint32_t>(size));
  return frame;
}

void SdoClient::Finish(std::int16_t status, std::uint32_t code) {
  result_.status = status;
  result_.abortCode = code;
  // A failed transfer never hands back partial data.
  if (status != ZV_OK) result_.data.clear();
  state_ = State::kDone;
}

CanFrame SdoClient::Abort(std::uint32_t code, std::int16_t status) {
  CanFrame frame = Frame(0x80);
  PutU32(&frame.data[4], code);
  Finish(status, code);
  return frame;
}

CanFrame SdoClient::TimeOut() { return Abort(abort::kTimedOut, ZV_TIMEOUT); }

void SdoClient::Cancel(std::int16_t status) {
  if (Active()) Finish(status);
}

SdoClient::Result SdoClient::TakeResult() {
  Result result = std::move(result_);
  result_ = Result{};
  state_ = State::kIdle;
  return result;
}

bool SdoClient::SameObject(const CanFrame& frame) const {
  return GetU16(&frame.data[1]) == index_ && frame.data[3] == subindex_;
}

std::optional<CanFrame> SdoClient::OnResponse(const CanFrame& frame) {
  if (!Active()) return std::nullopt;
  // Every SDO frame is 8 bytes long; any other length aborts the transfer.
  if (frame.length != 8) return Abort(abort::kCommandSpecifier, ZV_PROTOCOL_ERROR);
  // The server command specifier is the top three bits of byte 0.
  const int scs = frame.data[0] >> 5;
  if (scs == 4) {
    // An abort of another object is a stale answer to an earlier transfer.
    if (!SameObject(frame)) return std::nullopt;
    // Stores the server's own abort code; no frame is sent back.
    Finish(ZV_SDO_ABORTED, GetU32(&frame.data[4]));
    return std::nullopt;
  }
  if (state_ == State::kUploadInitiate || state_ == State::kUploadSegment) return OnUpload(frame, scs);
  return OnDownload(frame, scs);
}

std::optional<CanFrame> SdoClient::OnUpload(const CanFrame& frame, int scs) {
  const std::uint8_t command = frame.data[0];
  if (state_ == State::kUploadInitiate) {
    if (scs != 2) return Abort(abort::kCommandSpecifier, ZV_PROTOCOL_ERROR);
    // An initiate answer for another object is ignored, and the client keeps waiting.
    if (!SameObject(frame)) return std::nullopt;
    const bool expedited = command & 0x02;
    const bool sized = command & 0x01;
    if (expedited) {
      // With the size bit set, bits 2 and 3 count unused bytes, so command 0x47 gives 4 - 1 = 3
      // bytes; without the size bit, all 4 bytes are taken.
      const std::size_t size = sized ? 4 - (command >> 2 & 0x03) : 4;
      if (size > capacity_) {
        // The value is too large for the caller's buffer, so the transfer is finished locally and
        // no abort is sent.
        Finish(ZV_BUFFER_TOO_SMALL);
        return std::nullopt;
      }
      result_.data.assign(frame.data.begin() + 4, frame.data.begin() + 4 + static_cast<std::ptrdiff_t>(size));
      Finish(ZV_OK);
      return std::nullopt;
    }
    if (sized) {
      announced_ = GetU32(&frame.data[4]);
      // An announced size above capacity aborts the transfer before any segment is requested.
      if (*announced_ > capacity_) return Abort(abort::kOutOfMemory, ZV_BUFFER_TOO_SMALL);
    }
    state_ = State::kUploadSegment;
    toggle_ = false;
    return Frame(0x60);
  }
  if (scs != 0) return Abort(abort::kCommandSpecifier, ZV_PROTOCOL_ERROR);
  if (static_cast<bool>(command & 0x10) != toggle_) return Abort(abort::kToggleBit, ZV_PROTOCOL_ERROR);
  // Bits 1 to 3 count the unused bytes of seven, so command 0x0B gives 7 - 5 = 2 bytes, with bit 0
  // marking the last segment.
  const std::size_t count = 7 - (command >> 1 & 0x07);
  if (result_.data.size() + count > capacity_) return Abort(abort::kOutOfMemory, ZV_BUFFER_TOO_SMALL);
  result_.data.insert(result_.data.end(), frame.data.begin() + 1, frame.data.begin() + 1 + static_cast<std::ptrdiff_t>(count));
  if (command & 0x01) {
    // When a size was announced, it must match the bytes received.
    if (announced_ && *announced_ != result_.data.size()) {
      Finish(ZV_PROTOCOL_ERROR, abort::kLengthMismatch);
    } else {
      Finish(ZV_OK);
    }
    return std::nullopt;
  }
  toggle_ = !toggle_;
  return Frame(static_cast<std::uint8_t>(0x60 | (toggle_ ? 0x10 : 0)));
}

CanFrame SdoClient::NextSegment() {
  const std::size_t remaining = result_.data.size() - offset_;
  const std::size_t count = std::min<std::size_t>(remaining, 7);
  // Flags the segment that carries the final bytes: 20 bytes go as 7, 7 and 6, and only the third
  // is marked last.
  lastSent_ = count == remaining;
  CanFrame frame;
  frame.id = static_cast<std::uint16_t>(cob::kSdoRx + node_);
  frame.length = 8;
  frame.data[0] = static_cast<std::uint8_t>((toggle_ ? 0x10 : 0) | (7 - count) << 1 | (lastSent_ ? 1 : 0));
  std::copy_n(result_.data.begin() + static_cast<std::ptrdiff_t>(offset_), count, frame.data.begin() + 1);
  offset_ += count;
  return frame;
}

std::optional<CanFrame> SdoClient::OnDownload(const CanFrame& frame, int scs) {
  if (state_ == State::kDownloadInitiate) {
    if (scs != 3) return Abort(abort::kCommandSpecifier, ZV_PROTOCOL_ERROR);
    if (!SameObject(frame)) return std::nullopt;
    if (expedited_) {
      Finish(ZV_OK);
      return std::nullopt;
    }
    state_ = State::kDownloadSegment;
    toggle_ = false;
    return NextSegment();
  }
  if (scs != 1) return Abort(abort::kCommandSpecifier, ZV_PROTOCOL_ERROR);
  if (static_cast<bool>(frame.data[0] & 0x10) != toggle_) return Abort(abort::kToggleBit, ZV_PROTOCOL_ERROR);
  // The acknowledgement of the final segment ends the download.
  if (lastSent_) {
    Finish(ZV_OK);
    return std::nullopt;
  }
  toggle_ = !toggle_;
  return NextSegment();
}

}  // namespace sorbex::cancomm

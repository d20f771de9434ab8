#pragma once
// The client side of one node's SDO channel: expedited and segmented upload and download as a state
// machine over frames. It neither sends nor waits; its owner does both.
#include <cstdint>
#include <optional>
#include <vector>

#include "cancomm/CanFrame.h"

namespace sorbex::cancomm {

class SdoClient {
 public:
  // The longest reply ZV_ReadSDO can report (its length is 16-bit).
  static constexpr std::size_t kMaxUpload = 0xFFFF;

  struct Result {
    std::int16_t status = 0;
    std::uint32_t abortCode = 0;
    std::vector<std::uint8_t> data;
  };

  explicit SdoClient(int node) : node_(node) {}

  CanFrame StartUpload(std::uint16_t index, std::uint8_t subindex, std::size_t capacity);
  // Data of any length up to kMaxUpload; up to 4 bytes go expedited.
  CanFrame StartDownload(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t> data);

  // A frame from the node's server. Returns the frame to send next (request or abort), if any.
  std::optional<CanFrame> OnResponse(const CanFrame& frame);
  // Gives up waiting: the transfer ends with the time-out status, and the abort frame goes out.
  CanFrame TimeOut();
  // Ends the transfer without telling the node (the board is closing).
  void Cancel(std::int16_t status);

  bool Active() const { return state_ != State::kIdle && state_ != State::kDone; }
  bool Done() const { return state_ == State::kDone; }
  Result TakeResult();

 private:
  enum class State { kIdle, kUploadInitiate, kUploadSegment, kDownloadInitiate, kDownloadSegment, kDone };

  CanFrame Frame(std::uint8_t command) const;
  CanFrame Abort(std::uint32_t code, std::int16_t status);
  void Finish(std::int16_t status, std::uint32_t code = 0);
  bool SameObject(const CanFrame& frame) const;
  std::optional<CanFrame> OnUpload(const CanFrame& frame, int scs);
  std::optional<CanFrame> OnDownload(const CanFrame& frame, int scs);
  CanFrame NextSegment();

  int node_;
  State state_ = State::kIdle;
  std::uint16_t index_ = 0;
  std::uint8_t subindex_ = 0;
  std::size_t capacity_ = 0;
  std::optional<std::size_t> announced_;
  std::size_t offset_ = 0;
  bool toggle_ = false;
  bool expedited_ = false;
  bool lastSent_ = false;
  Result result_;
};

}  // namespace sorbex::cancomm

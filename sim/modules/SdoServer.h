#pragma once
// The server side of a module's SDO channel: expedited and segmented upload and download as a state
// machine over frames, reading and writing through the module's object access.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cancomm/CanFrame.h"

namespace sorbex::sim::modules {

class ObjectAccess {
 public:
  virtual ~ObjectAccess() = default;
  // Both answer with a CANopen abort code, 0 when done.
  virtual std::uint32_t ReadObject(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& out) = 0;
  virtual std::uint32_t WriteObject(std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value) = 0;
};

class SdoServer {
 public:
  // Longest download a module takes.
  static constexpr std::size_t kMaxDownload = 0xFFFF;

  SdoServer(int node, ObjectAccess& access) : node_(node), access_(access) {}

  // A request from the client; returns the answer, if one is due.
  std::optional<cancomm::CanFrame> OnRequest(const cancomm::CanFrame& frame);
  void Reset() { state_ = State::kIdle; }

 private:
  enum class State { kIdle, kUpload, kDownload };

  cancomm::CanFrame Answer(std::uint8_t command) const;
  cancomm::CanFrame Abort(std::uint32_t code);
  cancomm::CanFrame UploadSegment(bool toggle);

  int node_;
  ObjectAccess& access_;
  State state_ = State::kIdle;
  std::uint16_t index_ = 0;
  std::uint8_t subindex_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t offset_ = 0;
  std::optional<std::size_t> announced_;
  bool toggle_ = false;
};

}  // namespace sorbex::sim::modules

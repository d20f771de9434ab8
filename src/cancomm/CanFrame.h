#pragma once
// One classic CAN frame with an 11-bit identifier, and the CANopen identifiers built from it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace sorbex::cancomm {

struct CanFrame {
  std::uint16_t id = 0;  // 11-bit identifier (COB-ID)
  std::uint8_t length = 0;
  std::array<std::uint8_t, 8> data{};

  CanFrame() = default;
  CanFrame(std::uint16_t cobId, std::span<const std::uint8_t> bytes)
      : id(static_cast<std::uint16_t>(cobId & 0x7FF)), length(static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), 8))) {
    std::copy_n(bytes.begin(), length, data.begin());
  }
  std::span<const std::uint8_t> Bytes() const { return {data.data(), length}; }
  bool operator==(const CanFrame&) const = default;
};

// The predefined connection set of CANopen.
namespace cob {
inline constexpr std::uint16_t kNmt = 0x000;
inline constexpr std::uint16_t kSync = 0x080;
inline constexpr std::uint16_t kEmcy = 0x080;       // + node
inline constexpr std::uint16_t kSdoTx = 0x580;      // server to client, + node
inline constexpr std::uint16_t kSdoRx = 0x600;      // client to server, + node
inline constexpr std::uint16_t kHeartbeat = 0x700;  // + node

// Transmit PDO n (1..4) of node k: 0x80 + 0x100 n + k.
constexpr std::uint16_t Tpdo(int n, int node) { return static_cast<std::uint16_t>(0x80 + 0x100 * n + node); }
// Receive PDO n (1..4) of node k: 0x100 + 0x100 n + k.
constexpr std::uint16_t Rpdo(int n, int node) { return static_cast<std::uint16_t>(0x100 + 0x100 * n + node); }

// The transmit PDO number (1..4) an identifier carries, or 0 when it is none. Receive PDOs share
// the function range but sit 0x80 higher; they are what the master or a peer sends to the node.
constexpr int TpdoNumber(std::uint16_t id) {
  const int function = id & 0x780;
  return function >= 0x180 && function <= 0x480 && (function & 0xFF) == 0x80 ? (function - 0x80) / 0x100 : 0;
}

// The node a node-addressed identifier belongs to, or 0 for NMT and SYNC.
constexpr int NodeOf(std::uint16_t id) { return id > kSync && id <= 0x7FF ? id & 0x7F : 0; }
constexpr std::uint16_t FunctionOf(std::uint16_t id) { return static_cast<std::uint16_t>(id & 0x780); }
}  // namespace cob

inline constexpr int kMaxNode = 127;

// Little-endian helpers for CANopen data.
inline std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace sorbex::cancomm

/*
 * Stores an emulated module's object dictionary as typed byte entries keyed by index and subindex,
 * plus per-index handlers that take over every subindex of an object. Read and Write serve the SDO
 * server. A handler for the index comes first. Otherwise the entry is checked for existence,
 * access and (on write) size, then its hook runs and the bytes are copied. The raw accessors skip
 * access rights and hooks. Values are kept little-endian, and StoredValues and RestoreValues
 * snapshot and bring back the typed entries only.
 */
#include "sim/modules/ObjectDictionary.h"

#include <cstring>

#include "cancomm/SdoAbort.h"

namespace sorbex::sim::modules {

namespace abort = cancomm::abort;

// Strings, domain and any unlisted type give 0, which later steps treat as variable length: no
// size check and no padding.
std::size_t SizeOf(DataType type) {
  switch (type) {
    case DataType::kBoolean:
    case DataType::kInteger8:
    case DataType::kUnsigned8:
      return 1;
    case DataType::kInteger16:
    case DataType::kUnsigned16:
      return 2;
    case DataType::kInteger32:
    case DataType::kUnsigned32:
    case DataType::kReal32:
      return 4;
    case DataType::kReal64:
      return 8;
    default:
      return 0;
  }
}

namespace {

// Low byte first, and bytes beyond size are dropped, so 0x1234 with size 1 gives {0x34}.
std::vector<std::uint8_t> LittleEndian(std::uint64_t value, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

// Copies the float's native in-memory bytes.
std::vector<std::uint8_t> FloatBytes(float value) {
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

}  // namespace

// A fixed-size value is zero-padded or cut to the type's size. Adding a key that already exists
// replaces the entry and drops its hooks, so hooks must be set after the last Add for that key.
void ObjectDictionary::Add(std::uint16_t index, std::uint8_t subindex, DataType type, Access access,
                           std::vector<std::uint8_t> value) {
  const std::size_t size = SizeOf(type);
  if (size != 0) value.resize(size);
  entries_[{index, subindex}] = Entry{type, access, std::move(value), {}, {}};
}

void ObjectDictionary::AddUnsigned(std::uint16_t index, std::uint8_t subindex, DataType type, Access access,
                                   std::uint64_t value) {
  Add(index, subindex, type, access, LittleEndian(value, SizeOf(type)));
}

void ObjectDictionary::AddReal32(std::uint16_t index, std::uint8_t subindex, Access access, float value) {
  Add(index, subindex, DataType::kReal32, access, FloatBytes(value));
}

void ObjectDictionary::AddText(std::uint16_t index, std::uint8_t subindex, Access access, std::string_view text) {
  Add(index, subindex, DataType::kVisibleString, access, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A hook for a key not yet added is ignored.
void ObjectDictionary::SetReadHook(std::uint16_t index, std::uint8_t subindex, ReadHook hook) {
  auto it = entries_.find({index, subindex});
  if (it != entries_.end()) it->second.onRead = std::move(hook);
}

void ObjectDictionary::SetWriteHook(std::uint16_t index, std::uint8_t subindex, WriteHook hook) {
  auto it = entries_.find({index, subindex});
  if (it != entries_.end()) it->second.onWrite = std::move(hook);
}

// A handler hides every typed entry of the same index from Read, Write and Contains.
void ObjectDictionary::SetHandler(std::uint16_t index, Handler handler) { handlers_[index] = std::move(handler); }

bool ObjectDictionary::Contains(std::uint16_t index, std::uint8_t subindex) const {
  return handlers_.contains(index) || entries_.contains({index, subindex});
}

std::uint32_t ObjectDictionary::Read(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& out) {
  out.clear();
  if (auto handler = handlers_.find(index); handler != handlers_.end()) {
    // A handler without a read function makes the object answer as write-only.
    return handler->second.read ? handler->second.read(subindex, out) : abort::kWriteOnly;
  }
  auto it = entries_.find({index, subindex});
  if (it == entries_.end()) {
    // Any stored subindex of this index means the object exists, so the abort can tell a missing
    // subindex from a missing object.
    const bool objectExists = entries_.lower_bound({index, 0}) != entries_.upper_bound({index, 0xFF});
    return objectExists ? abort::kNoSubindex : abort::kNoObject;
  }
  Entry& entry = it->second;
  if (entry.access == Access::kWriteOnly) return abort::kWriteOnly;
  // The hook writes into the stored bytes, so its result stays as the entry's value as well as
  // being returned. A non-zero code returns with out left empty.
  if (entry.onRead) {
    if (const std::uint32_t code = entry.onRead(entry.value); code != 0) return code;
  }
  out = entry.value;
  return 0;
}

std::uint32_t ObjectDictionary::Write(std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value) {
  if (auto handler = handlers_.find(index); handler != handlers_.end()) {
    // A handler without a write function makes the object answer as read-only.
    return handler->second.write ? handler->second.write(subindex, value) : abort::kReadOnly;
  }
  auto it = entries_.find({index, subindex});
  if (it == entries_.end()) {
    const bool objectExists = entries_.lower_bound({index, 0}) != entries_.upper_bound({index, 0xFF});
    return objectExists ? abort::kNoSubindex : abort::kNoObject;
  }
  Entry& entry = it->second;
  if (entry.access == Access::kReadOnly) return abort::kReadOnly;
  const std::size_t size = SizeOf(entry.type);
  // Only fixed-size types check the length. For example, 3 bytes sent to an Unsigned16 give
  // kLengthTooHigh. Variable-length entries accept any length.
  if (size != 0 && value.size() != size) return value.size() > size ? abort::kLengthTooHigh : abort::kLengthTooLow;
  // A refusing hook leaves the stored value unchanged.
  if (entry.onWrite) {
    if (const std::uint32_t code = entry.onWrite(value); code != 0) return code;
  }
  entry.value.assign(value.begin(), value.end());
  return 0;
}

void ObjectDictionary::SetRaw(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t> value) {
  auto it = entries_.find({index, subindex});
  // Missing keys are not created.
  if (it == entries_.end()) return;
  const std::size_t size = SizeOf(it->second.type);
  if (size != 0) value.resize(size);
  it->second.value = std::move(value);
}

std::vector<std::uint8_t> ObjectDictionary::Raw(std::uint16_t index, std::uint8_t subindex) const {
  auto it = entries_.find({index, subindex});
  return it == entries_.end() ? std::vector<std::uint8_t>{} : it->second.value;
}

void ObjectDictionary::SetUnsigned(std::uint16_t index, std::uint8_t subindex, std::uint64_t value) {
  auto it = entries_.find({index, subindex});
  // Encodes into the entry's current byte count, so a 2-byte entry keeps only the low 16 bits.
  if (it != entries_.end()) it->second.value = LittleEndian(value, it->second.value.size());
}

std::uint64_t ObjectDictionary::Unsigned(std::uint16_t index, std::uint8_t subindex) const {
  const std::vector<std::uint8_t> bytes = Raw(index, subindex);
  std::uint64_t value = 0;
  // Reads at most 8 bytes, low byte first; a missing entry gives 0.
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return value;
}

std::int64_t ObjectDictionary::Signed(std::uint16_t index, std::uint8_t subindex) const {
  const std::size_t size = std::min<std::size_t>(Raw(index, subindex).size(), 8);
  const std::uint64_t value = Unsigned(index, subindex);
  if (size == 0 || size == 8) return static_cast<std::int64_t>(value);
  const std::uint64_t sign = std::uint64_t{1} << (8 * size - 1);
  // Sign-extends from the stored width. For 2 bytes FF FF: value 0xFFFF, sign 0x8000, (0xFFFF ^
  // 0x8000) - 0x8000 = 0x7FFF - 0x8000 = -1.
  return static_cast<std::int64_t>((value ^ sign) - sign);
}

void ObjectDictionary::SetReal32(std::uint16_t index, std::uint8_t subindex, float value) {
  SetRaw(index, subindex, FloatBytes(value));
}

float ObjectDictionary::Real32(std::uint16_t index, std::uint8_t subindex) const {
  const std::vector<std::uint8_t> bytes = Raw(index, subindex);
  float value = 0;
  // Fewer than 4 stored bytes read as 0.
  if (bytes.size() >= 4) std::memcpy(&value, bytes.data(), 4);
  return value;
}

std::string ObjectDictionary::Text(std::uint16_t index, std::uint8_t subindex) const {
  const std::vector<std::uint8_t> bytes = Raw(index, subindex);
  return {bytes.begin(), bytes.end()};
}

ObjectDictionary::Values ObjectDictionary::StoredValues() const {
  Values values;
  for (const auto& [key, entry] : entries_) values.emplace(key, entry.value);
  return values;
}

// Keys no longer in the dictionary are skipped, and entries not in the snapshot keep their current
// values.
void ObjectDictionary::RestoreValues(const Values& values) {
  for (const auto& [key, value] : values) {
    if (auto it = entries_.find(key); it != entries_.end()) it->second.value = value;
  }
}

}  // namespace sorbex::sim::modules

#pragma once
// An emulated module's object dictionary: typed entries by index and subindex, and whole objects
// served by handlers. Reads and writes answer with a CANopen abort code (0 = done). Not locked:
// its owner serialises access.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorbex::sim::modules {

// CANopen data type numbers.
enum class DataType : std::uint8_t {
  kBoolean = 1,
  kInteger8 = 2,
  kInteger16 = 3,
  kInteger32 = 4,
  kUnsigned8 = 5,
  kUnsigned16 = 6,
  kUnsigned32 = 7,
  kReal32 = 8,
  kVisibleString = 9,
  kOctetString = 10,
  kUnicodeString = 11,
  kDomain = 15,
  kReal64 = 17,
};

enum class Access { kReadOnly, kWriteOnly, kReadWrite };

// Bytes of a fixed-size type, 0 for the variable-length ones.
std::size_t SizeOf(DataType type);

class ObjectDictionary {
 public:
  // Computes the value at read time into the entry's bytes; returns an abort code.
  using ReadHook = std::function<std::uint32_t(std::vector<std::uint8_t>& value)>;
  // Sees a write of the right size before it is stored; a non-zero abort code refuses it.
  using WriteHook = std::function<std::uint32_t(std::span<const std::uint8_t> value)>;
  // Serves every subindex of one object.
  struct Handler {
    std::function<std::uint32_t(std::uint8_t subindex, std::vector<std::uint8_t>& out)> read;
    std::function<std::uint32_t(std::uint8_t subindex, std::span<const std::uint8_t> value)> write;
  };

  void Add(std::uint16_t index, std::uint8_t subindex, DataType type, Access access,
           std::vector<std::uint8_t> value = {});
  void AddUnsigned(std::uint16_t index, std::uint8_t subindex, DataType type, Access access, std::uint64_t value);
  void AddReal32(std::uint16_t index, std::uint8_t subindex, Access access, float value);
  void AddText(std::uint16_t index, std::uint8_t subindex, Access access, std::string_view text);
  void SetReadHook(std::uint16_t index, std::uint8_t subindex, ReadHook hook);
  void SetWriteHook(std::uint16_t index, std::uint8_t subindex, WriteHook hook);
  void SetHandler(std::uint16_t index, Handler handler);
  bool Contains(std::uint16_t index, std::uint8_t subindex) const;

  // The SDO server's view.
  std::uint32_t Read(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& out);
  std::uint32_t Write(std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value);

  // The module's own view (no access rights, no hooks). Missing entries read as empty / 0.
  void SetRaw(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t> value);
  std::vector<std::uint8_t> Raw(std::uint16_t index, std::uint8_t subindex) const;
  void SetUnsigned(std::uint16_t index, std::uint8_t subindex, std::uint64_t value);
  std::uint64_t Unsigned(std::uint16_t index, std::uint8_t subindex) const;
  std::int64_t Signed(std::uint16_t index, std::uint8_t subindex) const;
  void SetReal32(std::uint16_t index, std::uint8_t subindex, float value);
  float Real32(std::uint16_t index, std::uint8_t subindex) const;
  std::string Text(std::uint16_t index, std::uint8_t subindex) const;

  // The stored values of the typed entries (handlers keep their own), to bring back at a power-on.
  using Values = std::map<std::pair<std::uint16_t, std::uint8_t>, std::vector<std::uint8_t>>;
  Values StoredValues() const;
  void RestoreValues(const Values& values);

 private:
  struct Entry {
    DataType type;
    Access access;
    std::vector<std::uint8_t> value;
    ReadHook onRead;
    WriteHook onWrite;
  };
  using Key = std::pair<std::uint16_t, std::uint8_t>;

  std::map<Key, Entry> entries_;
  std::map<std::uint16_t, Handler> handlers_;
};

}  // namespace sorbex::sim::modules

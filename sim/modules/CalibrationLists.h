#pragma once
// A module's stored calibration lists behind objects 0x2050 to 0x2052: select a list (0x2050 sub 2),
// wait while it loads (sub 3 busy, sub 1 status), rewind and advance a cursor (0x2051 sub 1, 255
// past the end), read each entry's name (0x2051 sub 2), type (sub 3) and value (0x2052 sub type).
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorbex::sim::modules {

struct CalibrationEntry {
  std::string name;
  std::uint8_t type = 0;  // 1..10: u8, u16, u32, u8, u16, u32, float, double, text, characters
  std::vector<std::uint8_t> value;

  static CalibrationEntry Unsigned(std::string name, std::uint8_t type, std::uint32_t value);
  static CalibrationEntry Float(std::string name, float value);
  static CalibrationEntry Double(std::string name, double value);
  static CalibrationEntry Text(std::string name, std::string_view text);   // zero-terminated
  static CalibrationEntry Chars(std::string name, std::string_view text);  // as they are
};

class CalibrationLists {
 public:
  static constexpr std::uint16_t kControl = 0x2050;
  static constexpr std::uint16_t kCursor = 0x2051;
  static constexpr std::uint16_t kValue = 0x2052;
  static constexpr std::uint8_t kEnd = 255;

  void Set(std::uint8_t list, std::vector<CalibrationEntry> entries);
  // How long a selected list stays busy; below 0 it never gets ready.
  void SetBusyMs(std::int64_t ms) { busyUs_ = ms < 0 ? -1 : ms * 1000; }
  void Reset();

  // The SDO view; answers with an abort code.
  std::uint32_t Read(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& out, std::int64_t nowUs) const;
  std::uint32_t Write(std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value, std::int64_t nowUs);

 private:
  bool Busy(std::int64_t nowUs) const;
  const std::vector<CalibrationEntry>* Selected() const;

  std::map<std::uint8_t, std::vector<CalibrationEntry>> lists_;
  std::int64_t busyUs_ = 0;
  bool selected_ = false;
  std::uint8_t list_ = 0;
  std::int64_t selectedAtUs_ = 0;
  std::size_t cursor_ = 0;
};

}  // namespace sorbex::sim::modules

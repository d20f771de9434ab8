/*
 * Serves a module's calibration lists through three SDO objects. A write to the control object
 * selects a list and timestamps the selection, and Busy compares that timestamp with the
 * configured load time. Once the list is no longer busy, Read answers the cursor position and the
 * name, type and value of the entry under the cursor. The cursor moves only through writes to the
 * cursor object, and Reset drops the selection but keeps the stored lists.
 */
#include "sim/modules/CalibrationLists.h"

#include <cstring>

#include "cancomm/SdoAbort.h"

namespace sorbex::sim::modules {

namespace abort = cancomm::abort;

CalibrationEntry CalibrationEntry::Unsigned(std::string name, std::uint8_t type, std::uint32_t value) {
  std::size_t size = 4;
  // The byte count follows the type: types 1 and 4 take 1 byte, 2 and 5 take 2, and any other type
  // takes 4. Bytes go least significant first, so type 2 with 0x1234 gives {0x34, 0x12}.
  if (type == 1 || type == 4) size = 1;
  if (type == 2 || type == 5) size = 2;
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return {std::move(name), type, std::move(bytes)};
}

CalibrationEntry CalibrationEntry::Float(std::string name, float value) {
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return {std::move(name), 7, std::move(bytes)};
}

CalibrationEntry CalibrationEntry::Double(std::string name, double value) {
  std::vector<std::uint8_t> bytes(8);
  std::memcpy(bytes.data(), &value, 8);
  return {std::move(name), 8, std::move(bytes)};
}

CalibrationEntry CalibrationEntry::Text(std::string name, std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // Text ends in a zero byte, while Chars keeps only the characters.
  bytes.push_back(0);
  return {std::move(name), 9, std::move(bytes)};
}

CalibrationEntry CalibrationEntry::Chars(std::string name, std::string_view text) {
  return {std::move(name), 10, std::vector<std::uint8_t>(text.begin(), text.end())};
}

void CalibrationLists::Set(std::uint8_t list, std::vector<CalibrationEntry> entries) {
  lists_[list] = std::move(entries);
}

void CalibrationLists::Reset() {
  selected_ = false;
  cursor_ = 0;
}

bool CalibrationLists::Busy(std::int64_t nowUs) const {
  if (!selected_) return false;
  // A negative busy time keeps the list busy for as long as it is selected. Otherwise a list
  // selected at 1,000,000 us with 500 ms stays busy until 1,500,000 us.
  return busyUs_ < 0 || nowUs < selectedAtUs_ + busyUs_;
}

const std::vector<CalibrationEntry>* CalibrationLists::Selected() const {
  if (!selected_) return nullptr;
  auto it = lists_.find(list_);
  return it == lists_.end() ? nullptr : &it->second;
}

std::uint32_t CalibrationLists::Read(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& out,
                                     std::int64_t nowUs) const {
  out.clear();
  if (index == kControl) {
    switch (subindex) {
      case 1:  // status: 0 ready or loading, 1 no such list
        // Status is 1 only when a selected list has finished loading and its number is not in
        // lists_. It reads 0 while loading or when no list is selected.
        out.push_back(selected_ && !Busy(nowUs) && Selected() == nullptr ? 1 : 0);
        return 0;
      case 2:
        out.push_back(list_);
        return 0;
      case 3:
        out.push_back(Busy(nowUs) ? 1 : 0);
        return 0;
      default:
        return abort::kNoSubindex;
    }
  }
  // Every object other than control refuses to answer while loading.
  if (Busy(nowUs)) return abort::kDeviceState;
  const std::vector<CalibrationEntry>* list = Selected();
  const std::size_t size = list ? list->size() : 0;
  if (index == kCursor && subindex == 1) {
    // The cursor reads kEnd when it is past the list, when no list is selected, or when the
    // position would not fit below 255.
    out.push_back(cursor_ < size && cursor_ < kEnd ? static_cast<std::uint8_t>(cursor_) : kEnd);
    return 0;
  }
  if (index != kCursor && index != kValue) return abort::kNoObject;
  if (cursor_ >= size) return abort::kNoData;
  const CalibrationEntry& entry = (*list)[cursor_];
  if (index == kCursor && subindex == 2) {
    out.assign(entry.name.begin(), entry.name.end());
    out.push_back(0);
    return 0;
  }
  if (index == kCursor && subindex == 3) {
    out.push_back(entry.type);
    return 0;
  }
  // A value can be read only at the subindex equal to the entry's type; any other subindex of the
  // value object gives kNoData.
  if (index == kValue && subindex == entry.type) {
    out = entry.value;
    return 0;
  }
  return index == kValue ? abort::kNoData : abort::kNoSubindex;
}

std::uint32_t CalibrationLists::Write(std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> value,
                                      std::int64_t nowUs) {
  if (value.empty()) return abort::kLengthTooLow;
  // Any list number can be selected, even one not stored. Each selection restarts the load timer
  // and rewinds the cursor.
  if (index == kControl && subindex == 2) {
    if (value.size() != 1) return abort::kLengthMismatch;
    selected_ = true;
    list_ = value[0];
    selectedAtUs_ = nowUs;
    cursor_ = 0;
    return 0;
  }
  if (index == kCursor && subindex == 1) {
    if (value.size() != 2) return abort::kLengthMismatch;
    if (Busy(nowUs)) return abort::kDeviceState;
    // The two bytes form a little-endian command: 0 rewinds and 1 steps forward.
    const std::uint16_t command = static_cast<std::uint16_t>(value[0] | value[1] << 8);
    if (command == 0) {
      cursor_ = 0;
    } else if (command == 1) {
      // Stepping past the end is allowed; after that the cursor reads kEnd and entry reads give
      // kNoData.
      ++cursor_;
    } else {
      return abort::kValueRange;
    }
    return 0;
  }
  // Every other subindex of the three objects refuses writes as read-only.
  if (index == kControl || index == kCursor || index == kValue) return abort::kReadOnly;
  return abort::kNoObject;
}

}  // namespace sorbex::sim::modules

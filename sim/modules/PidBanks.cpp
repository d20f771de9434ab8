/*
 * Serves object 0x6025 from a map of banks keyed by handle, in which handles 0 and 1 are the load
 * slots made by the constructor and named banks take handles counted up from kFirstHandle. Read
 * and Write act on the bank in selected_, so a client first selects a bank or names one (sub 2 or
 * sub 1) and then reads or writes its flags and values.
 */
#include "sim/modules/PidBanks.h"

#include <algorithm>
#include <cstring>

#include "cancomm/SdoAbort.h"

namespace sorbex::sim::modules {

namespace abort = cancomm::abort;

PidBanks::PidBanks() {
  banks_[0] = Bank{"Slot0", 0, {}};
  banks_[1] = Bank{"Slot1", 0, {}};
}

std::uint32_t PidBanks::Read(std::uint8_t subindex, std::vector<std::uint8_t>& out) const {
  out.clear();
  const Bank& bank = banks_.at(selected_);
  switch (subindex) {
    case 0:
      out.push_back(kLength);
      return 0;
    case 1:
      out.assign(bank.name.begin(), bank.name.end());
      return 0;
    case 2:
      out.push_back(selected_);
      return 0;
    case 3:
      out.push_back(mode_);
      return 0;
    case 4:
      out.push_back(bank.flags);
      return 0;
    default:
      if (subindex > kLength) return abort::kNoSubindex;
      out.resize(4);
      // Subs 5 to 20 map to values 0 to 15; sub 7, say, copies the four bytes of values[2].
      std::memcpy(out.data(), &bank.values[subindex - 5u], 4);
      return 0;
  }
}

std::uint32_t PidBanks::Write(std::uint8_t subindex, std::span<const std::uint8_t> value) {
  if (subindex == 0) return abort::kReadOnly;
  if (subindex > kLength) return abort::kNoSubindex;
  if (subindex == 1) {
    std::string name(value.begin(), value.end());
    // The name ends at its first zero byte, so "Fast" padded with zeros finds the same bank as
    // "Fast".
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    if (name.empty()) return abort::kValueRange;
    // Handle skips the load slots, so naming "Slot0" makes a new bank rather than selecting slot
    // 0.
    if (const std::uint8_t existing = Handle(name); existing != 0) {
      selected_ = existing;
      return 0;
    }
    // The count includes the two load slots, so at most kMaxBanks named banks exist.
    if (banks_.size() >= kMaxBanks + 2) return abort::kOutOfMemory;
    // A new bank starts from what the selected load slot holds.
    Bank bank = banks_.at(selected_);
    bank.name = name;
    selected_ = nextHandle_++;
    banks_[selected_] = bank;
    return 0;
  }
  const std::size_t size = subindex >= 5 ? 4 : 1;
  if (value.size() != size) return value.size() > size ? abort::kLengthTooHigh : abort::kLengthTooLow;
  switch (subindex) {
    case 2:
      if (!banks_.contains(value[0])) return abort::kValueRange;
      selected_ = value[0];
      return 0;
    case 3:
      mode_ = value[0];
      return 0;
    case 4:
      banks_.at(selected_).flags = value[0];
      return 0;
    default:
      std::memcpy(&banks_.at(selected_).values[subindex - 5u], value.data(), 4);
      return 0;
  }
}

std::uint8_t PidBanks::Handle(const std::string& name) const {
  for (const auto& [handle, bank] : banks_) {
    if (handle >= kFirstHandle && bank.name == name) return handle;
  }
  return 0;
}

PidBanks::Values PidBanks::BankValues(std::uint8_t handle) const {
  auto it = banks_.find(handle);
  return it == banks_.end() ? Values{} : it->second.values;
}

}  // namespace sorbex::sim::modules

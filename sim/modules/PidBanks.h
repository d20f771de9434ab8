#pragma once
// The platform controller's controller-parameter banks behind object 0x6025: bank length (sub 0),
// create or find a bank by name (sub 1), select a bank or load slot (sub 2), mode (sub 3), and the
// selected bank's flags byte (sub 4) and values (subs 5 to 20, 32-bit floats). Slots 0 and 1 are
// load slots; banks created by name get handles from 3 up.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace sorbex::sim::modules {

class PidBanks {
 public:
  static constexpr std::uint16_t kObject = 0x6025;
  static constexpr std::uint8_t kLength = 20;
  static constexpr std::uint8_t kFirstHandle = 3;
  static constexpr std::size_t kMaxBanks = 16;
  using Values = std::array<float, kLength - 4>;

  PidBanks();

  std::uint32_t Read(std::uint8_t subindex, std::vector<std::uint8_t>& out) const;
  std::uint32_t Write(std::uint8_t subindex, std::span<const std::uint8_t> value);

  // The bank's handle, 0 when there is none by that name.
  std::uint8_t Handle(const std::string& name) const;
  Values BankValues(std::uint8_t handle) const;
  std::uint8_t Selected() const { return selected_; }
  std::uint8_t Mode() const { return mode_; }

 private:
  struct Bank {
    std::string name;
    std::uint8_t flags = 0;
    Values values{};
  };

  std::map<std::uint8_t, Bank> banks_;
  std::uint8_t selected_ = 0;
  std::uint8_t mode_ = 0;
  std::uint8_t nextHandle_ = kFirstHandle;
};

}  // namespace sorbex::sim::modules

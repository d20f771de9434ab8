/*
 * Writes the sixteen values of each temperature controller set into a bank of the Tamrix
 * controller, and switches the banks off again. One set is loaded by selecting a load slot,
 * reading the bank length, the flags byte and every value subentry of object 0x6025, overwriting
 * the first sixteen values with the set as 4-byte floats, creating a named bank if the set has no
 * handle yet, and writing the flags and the values back. LoadCoilPIDs loads the no-overshoot set
 * first, then the fast-settle set, then sets the mode and selects a bank.
 */
#include "temperature/CoilPids.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bus/BusLink.h"
#include "bus/TTamrix.h"

namespace sorbex::temperature {
namespace {

constexpr std::uint8_t kFlagsSub = 4;
constexpr std::uint8_t kFirstValueSub = 5;

}  // namespace

bool CoilPids::LoadControllerPID(config::TTempPIDParams& set, int slot, const char* name) {
  if (controller_.SendSDO(kBankSelect, slot) != 0) return false;
  int length = 0;
  // A bank shorter than a set would overflow or lose values: refused.
  if (controller_.ReadSDO(kBankLength, length) != 0 || length < kMinBankLength) return false;
  const int node = controller_.Node();
  std::vector<std::uint8_t> flags;
  if (link_.ReadSDO(node, kBankObject, flags, kFlagsSub, 1) != 0 || flags.empty()) return false;
  // length is at least 20 here, so 20 gives 16 subentries (5 to 20), and 24 gives 20; those beyond
  // the set's sixteen are written back as they were read.
  const std::size_t subs = static_cast<std::size_t>(std::max(length, kMinBankLength)) - kFirstValueSub + 1;
  std::vector<std::array<std::uint8_t, 4>> values(subs, std::array<std::uint8_t, 4>{});
  for (std::size_t i = 0; i < subs; ++i) {
    std::vector<std::uint8_t> raw;
    const auto sub = static_cast<std::uint8_t>(kFirstValueSub + i);
    if (link_.ReadSDO(node, kBankObject, raw, sub, 4) != 0) return false;
    // A reply shorter than 4 bytes leaves the remaining bytes zero.
    std::copy_n(raw.begin(), std::min<std::size_t>(raw.size(), 4), values[i].begin());
  }
  const std::array<double, 16> set16 = set.Values();
  for (std::size_t i = 0; i < set16.size(); ++i) {
    const auto f = static_cast<float>(set16[i]);
    // Each value goes in as a single-precision float, its bytes copied in host order.
    std::memcpy(values[i].data(), &f, 4);
  }
  if (set.BankHandle == 0) {
    // The name is sent with a terminating zero byte.
    if (controller_.SendSDO(kCreateBank, std::string(name) + '\0') != 0) return false;
    int handle = 0;
    if (controller_.ReadSDO(kBankSelect, handle) != 0) return false;
    // Handles 0 to 2 are the load slots, never a bank of its own.
    if (handle > 2) set.BankHandle = handle;
  }
  // The flags byte goes back exactly as it was read.
  if (link_.WriteSDO(node, kBankObject, std::span<const std::uint8_t>(flags.data(), 1), kFlagsSub) != 0) return false;
  for (std::size_t i = 0; i < subs; ++i) {
    const auto sub = static_cast<std::uint8_t>(kFirstValueSub + i);
    if (link_.WriteSDO(node, kBankObject, values[i], sub) != 0) return false;
  }
  return true;
}

int CoilPids::LoadCoilPIDs(config::TTempPIDParams& fastSettle, config::TTempPIDParams& noOvershoot) {
  // The return value tells which step failed: 1 means the no-overshoot set (slot 1), 2 means the
  // fast-settle set (slot 0).
  if (!LoadControllerPID(noOvershoot, 1, "NoOShootPID")) return 1;
  if (!LoadControllerPID(fastSettle, 0, "FastSettlePID")) return 2;
  // The fast-settle set is the one the controller runs with; the other stays loaded for its own
  // selection.
  const int handle = fastSettle.BankHandle > 0 ? fastSettle.BankHandle : noOvershoot.BankHandle;
  if (handle <= 0) return 3;
  if (controller_.SendSDO(kPidMode, 3) != 0) return 4;
  if (controller_.SendSDO(kBankSelect, handle) != 0) return 5;
  return 0;
}

int CoilPids::ClearCoilPIDs(const config::TTempPIDParams& fastSettle, const config::TTempPIDParams& noOvershoot) {
  int first = 0;
  const auto keep = [&first](int result) {
    // Keeps only the first nonzero status; later failures are not reported.
    if (first == 0 && result != 0) first = result;
  };
  for (const config::TTempPIDParams* set : {&fastSettle, &noOvershoot}) {
    if (set->BankHandle <= 0) continue;
    keep(controller_.SendSDO(kBankSelect, set->BankHandle));
    keep(controller_.SendSDO(kPidMode, 0));
  }
  // Bank 0 with mode 3 is restored even when the earlier writes failed.
  keep(controller_.SendSDO(kBankSelect, 0));
  keep(controller_.SendSDO(kPidMode, 3));
  return first;
}

}  // namespace sorbex::temperature

#pragma once
// The simulated value of every module parameter number 0 to 256, one table for the whole process
// (a motor parameter and an AC parameter with the same number share a slot). Never cleared.
#include <atomic>
#include <array>

namespace sorbex::bus {

class SimulationTable {
 public:
  static constexpr int kSlots = 257;

  static SimulationTable& Process();

  static bool InRange(int param) { return param >= 0 && param < kSlots; }
  // 0 for a number outside the table.
  double Get(int param) const { return InRange(param) ? slots_[static_cast<std::size_t>(param)].load() : 0.0; }
  // False (nothing stored) for a number outside the table.
  bool Set(int param, double value) {
    if (!InRange(param)) return false;
    slots_[static_cast<std::size_t>(param)].store(value);
    return true;
  }

 private:
  SimulationTable() = default;
  std::array<std::atomic<double>, kSlots> slots_{};
};

}  // namespace sorbex::bus

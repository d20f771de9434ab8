#pragma once
// The motor module's temperature limits during a run: a limit counts once its temperature has
// stayed above it for longer than the shut-down delay.
#include <cstdint>
#include <string>
#include <vector>

namespace sorbex::bus {

class MotorTemperatureWatch {
 public:
  // Limits in degrees Celsius, 0 or below switches a limit off ("MAX SINK TEMPERATURE",
  // "MAX BOARD TEMPERATURE"); delayMs from "SHUTDOWN TEMPERATURE DELAY".
  MotorTemperatureWatch(double maxSinkC, double maxBoardC, double delayMs);

  struct Verdict {
    int result = 0;  // 1 heat sink, 2 board, 3 both
    std::vector<std::string> messages;
  };
  // The temperatures last read (MotorHeatsinkTemp, MotorBoardTemp) at nowMs.
  Verdict Check(std::int64_t nowMs, double sinkC, double boardC);

 private:
  struct Limit {
    double max;
    std::int64_t aboveSince = -1;
    // True once above for longer than the delay.
    bool Exceeded(std::int64_t nowMs, double value, double delayMs);
  };
  Limit sink_;
  Limit board_;
  double delayMs_;
};

}  // namespace sorbex::bus

#pragma once
// What the measurement thread needs of a field or temperature sweep: the mode, the set points in
// the order the sweep visits them, the turning points, and the parameters of the way there. The
// sweep commands of the sequences fill it; the thread works on its own copy.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runs/MeasureCommands.h"

namespace sorbex::runs {

enum class SweepMode : std::int32_t {
  None = 0,
  KeepShare = 1,    // continuous sweep keeping a share of the points
  ScanFields = 2,   // sweep recording where it passes the set points
  Stepped = 3,      // settles at each set point
};

enum class SweepType : std::int32_t { None = 0, Field = 1, Temperature = 2 };

struct SweepPlan {
  SweepMode mode = SweepMode::None;
  SweepType type = SweepType::None;
  // The sweep's set points in order (Oe or K); never empty for a sweep.
  std::vector<double> setPoints;
  // The turning points in order; the field's last one is where it ends.
  std::vector<double> endFields;
  double sweepRate = 10;  // Oe/s, or K/min for a temperature
  std::int32_t approach = 0;
  std::int32_t stepMode = 2;
  std::int32_t endMode = 0;
  double waitTime = 0;  // s at each settling
  std::int32_t repetitions = 1;
  std::int32_t keepRatio = 100;  // percent of the points kept in a continuous sweep
  bool runDc = true;
  bool runAc = false;
  // The AC run at each recorded point when runAc.
  AcMeasureCommand ac;
  // Names and values of the parameters, traced when the run starts.
  std::vector<std::pair<std::string, std::string>> trace;

  bool Active() const { return mode != SweepMode::None && type != SweepType::None && !setPoints.empty(); }
};

// The platform's limits the sweeps use; the sweep commands refresh them from the platform.
struct SweepLimits {
  double FieldLimitMin = -160000;  // Oe
  double FieldLimitMax = 160000;
  double FieldResolution = 0.01;
  double FieldRateMin = 1;  // Oe/s
  double FieldRateMax = 1000;
  double TempLimitMin = 1.7;  // K
  double TempLimitMax = 400;
  double TempRateMin = 0.001;  // K/min
  double TempRateMax = 20;
};

}  // namespace sorbex::runs

#pragma once
// The sample temperature's minimum, maximum and mean during a measurement: the run starts and
// stops the tracking, the coilset thermometer adds its readings meanwhile.
#include <mutex>
#include <string_view>
#include <utility>

#include "dc/PhasorTrace.h"

namespace sorbex::dc {

class TMinMaxTracker {
 public:
  explicit TMinMaxTracker(PhasorTrace trace = {}) : trace_(std::move(trace)) {}
  TMinMaxTracker(const TMinMaxTracker&) = delete;
  TMinMaxTracker& operator=(const TMinMaxTracker&) = delete;

  // A temperature above 0 is the first reading. Always 0.
  int StartMinMax(double temperature);
  // 1 (outputs untouched) when tracking is off; otherwise the extremes and the mean (all 0
  // without readings), tracking off, 0.
  int StopMinMax(double& minimum, double& maximum, double& mean);

  // Adds a reading while tracking is on (traced under label); true when it was added.
  bool Add(double temperature, std::string_view label = "minmax add coil");
  // The same, for a caller that holds Lock() (the shared measurement-data lock).
  bool AddLocked(double temperature, std::string_view label = "minmax add coil");
  bool Tracking() const;

  std::mutex& Lock() { return lock_; }

 private:
  void ResetLocked();

  PhasorTrace trace_;
  mutable std::mutex lock_;
  bool tracking_ = false;
  double sum_ = 0;
  int count_ = 0;
  // Single precision, as the readings' own resolution.
  float minimum_ = 1e8F;
  float maximum_ = -1e8F;
};

}  // namespace sorbex::dc

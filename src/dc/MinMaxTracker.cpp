/*
 * Keeps a running sum, count and single-precision extremes under one mutex. StartMinMax seeds and
 * enables tracking, Add and AddLocked accumulate, and StopMinMax reports and resets. Traces are
 * posted after the lock is released, except in AddLocked, which runs under it.
 */
#include "dc/MinMaxTracker.h"

#include <algorithm>

namespace sorbex::dc {

void TMinMaxTracker::ResetLocked() {
  sum_ = 0;
  count_ = 0;
  // Sentinels so the first reading replaces both extremes.
  minimum_ = 1e8F;
  maximum_ = -1e8F;
}

int TMinMaxTracker::StartMinMax(double temperature) {
  double average = 0;
  {
    std::lock_guard guard(lock_);
    ResetLocked();
    // A temperature of 0 or below starts empty, so the first Add sets the extremes.
    if (temperature > 0) {
      sum_ = temperature;
      count_ = 1;
      minimum_ = static_cast<float>(temperature);
      maximum_ = static_cast<float>(temperature);
      average = temperature;
    }
    tracking_ = true;
  }
  TracePhasor(trace_, kTraceMinMax, "MinMax start avg", average);
  return 0;
}

int TMinMaxTracker::StopMinMax(double& minimum, double& maximum, double& mean) {
  double sum = 0;
  int count = 0;
  {
    std::lock_guard guard(lock_);
    if (!tracking_) return 1;
    sum = sum_;
    count = count_;
    minimum = count > 0 ? static_cast<double>(minimum_) : 0;
    maximum = count > 0 ? static_cast<double>(maximum_) : 0;
    // Readings 10, 12 and 14 give minimum 10, maximum 14 and mean 12.
    mean = count > 0 ? sum / count : 0;
    ResetLocked();
    tracking_ = false;
  }
  TracePhasor(trace_, kTraceMinMax, "MinMax stop min,max", TComplex{minimum, maximum});
  TracePhasor(trace_, kTraceMinMax, "MinMax stop Avg N", TComplex{mean, static_cast<double>(count)});
  return 0;
}

bool TMinMaxTracker::Add(double temperature, std::string_view label) {
  std::lock_guard guard(lock_);
  return AddLocked(temperature, label);
}

// The caller must hold lock_, through Lock() or Add; nothing here checks it.
bool TMinMaxTracker::AddLocked(double temperature, std::string_view label) {
  if (!tracking_) return false;
  sum_ += temperature;
  ++count_;
  const auto t = static_cast<float>(temperature);
  minimum_ = std::min(minimum_, t);
  maximum_ = std::max(maximum_, t);
  TracePhasor(trace_, kTraceMinMax, label, TComplex{temperature, static_cast<double>(count_)});
  return true;
}

bool TMinMaxTracker::Tracking() const {
  std::lock_guard guard(lock_);
  return tracking_;
}

}  // namespace sorbex::dc

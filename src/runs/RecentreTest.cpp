/*
 * Decides when a run re-centres the sample, against references kept in the shared state. Due fills
 * in and tests the references, and Note sets them when a centring runs.
 */
#include "runs/RecentreTest.h"

#include <cmath>

#include "config/NotSetValue.h"

namespace sorbex::runs {

RecentreLimits RecentreLimitsOf(const MeasureCommandBase& command) {
  return RecentreLimits{command.AutoCenter, command.fDeltaTime, command.fDeltaTemperature, command.fDeltaField};
}

bool RecentreTest::Due(const RecentreLimits& limits, double minutes, double temperature, double field) {
  // Method 0 turns the test off entirely. A zero reference counts as never taken; it is filled
  // from this reading and saved, even when the result is false.
  if (limits.method == 0) return false;
  locate::RecentreReferences r = state_->References();
  if (r.timeMinutes == 0) r.timeMinutes = minutes;
  if (r.temperature == 0 && temperature != config::NotSetValue && temperature > 0) r.temperature = temperature;
  if (r.field == 0 && field != config::NotSetValue) r.field = std::fabs(field);
  state_->SetReferences(r);
  if (limits.deltaMinutes > 0 && minutes - r.timeMinutes >= limits.deltaMinutes) return true;
  if (limits.deltaKelvin > 0 && temperature != config::NotSetValue &&
      std::fabs(temperature - r.temperature) >= limits.deltaKelvin) {
    return true;
  }
  // The field test compares magnitudes: a reference of 1000 Oe taken at -1000 Oe is not due at
  // +1000 Oe.
  return limits.deltaOe > 0 && field != config::NotSetValue && std::fabs(std::fabs(field) - r.field) >= limits.deltaOe;
}

void RecentreTest::Note(double minutes, double temperature, double field) {
  locate::RecentreReferences r = state_->References();
  r.timeMinutes = minutes;
  if (temperature != config::NotSetValue && temperature > 0) r.temperature = temperature;
  if (field != config::NotSetValue) r.field = std::fabs(field);
  state_->SetReferences(r);
}

}  // namespace sorbex::runs

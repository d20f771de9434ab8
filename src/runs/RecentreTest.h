#pragma once
// The runs' re-centring test: where and when the sample was last centred, and whether the time,
// temperature or field has since moved by the command's deltas. Shared by the DC and AC runs.
#include <cmath>

#include "config/NotSetValue.h"

namespace sorbex::runs {

struct RecentreTest {
  double time = 0;  // minutes
  double temperature = 0;
  double field = 0;

  // Readings never taken are filled from this one (the temperature only above 0, the field as its
  // magnitude); then true when a delta above 0 has been reached.
  bool Due(double minutes, double t, double h, double deltaTime, double deltaTemperature, double deltaField) {
    if (time == 0) time = minutes;
    if (temperature == 0 && t != config::NotSetValue && t > 0) temperature = t;
    if (field == 0 && h != config::NotSetValue) field = std::fabs(h);
    if (deltaTime > 0 && minutes - time >= deltaTime) return true;
    if (deltaTemperature > 0 && t != config::NotSetValue && std::fabs(t - temperature) >= deltaTemperature) {
      return true;
    }
    return deltaField > 0 && h != config::NotSetValue && std::fabs(std::fabs(h) - field) >= deltaField;
  }
  // The centring about to run becomes the reference.
  void Take(double minutes, double t, double h) {
    time = minutes;
    if (t != config::NotSetValue && t > 0) temperature = t;
    if (h != config::NotSetValue) field = std::fabs(h);
  }
};

}  // namespace sorbex::runs

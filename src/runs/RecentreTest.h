#pragma once
// Whether a run is due for its automatic re-centring: enough minutes passed, or the temperature or
// the field moved far enough, since the last centring. The references are the sample location's,
// so a centring made outside the run (a touchdown from the locate thread) counts as the last one.
#include "locate/LocateState.h"
#include "runs/MeasureCommands.h"

namespace sorbex::runs {

struct RecentreLimits {
  int method = 0;  // the centring method; 0: no automatic re-centring
  double deltaMinutes = 0;
  double deltaKelvin = 0;
  double deltaOe = 0;

  // The command asks for re-centring at all.
  bool Asks() const { return method != 0 && (deltaMinutes != 0 || deltaKelvin != 0 || deltaOe != 0); }
};

RecentreLimits RecentreLimitsOf(const MeasureCommandBase& command);

class RecentreTest {
 public:
  // shared: the session's location state; null: references of this test's own.
  explicit RecentreTest(locate::LocateState* shared) : state_(shared != nullptr ? shared : &own_) {}
  RecentreTest(const RecentreTest&) = delete;
  RecentreTest& operator=(const RecentreTest&) = delete;

  // A reading (NotSetValue where unread). References still 0 take this reading's values.
  bool Due(const RecentreLimits& limits, double minutes, double temperature, double field);
  // A centring now: this reading becomes the reference.
  void Note(double minutes, double temperature, double field);

 private:
  locate::LocateState own_;
  locate::LocateState* state_;
};

}  // namespace sorbex::runs

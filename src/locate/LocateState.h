#pragma once
// What the sample location keeps between operations: the sample centre, the touchdown waiting for
// the next DC row, the row that records the last centring, and the re-centring references. Read
// and written by the runs, the locate thread and the windows on their own threads; the session
// owns one.
#include <atomic>
#include <mutex>
#include <string>

#include "config/NotSetValue.h"

namespace sorbex::locate {

// Where and when the sample was last centred, for the runs' re-centring test.
struct RecentreReferences {
  double timeMinutes = 0;
  double temperature = 0;
  double field = 0;
};

// The automatic re-centring set-up the last centring command asked for: the method (0 none) and
// the changes of time (min), temperature (K) and field (Oe) that call for it.
struct AutoCenterSetup {
  int mode = 0;
  double deltaTime = 0;
  double deltaTemperature = 0;
  double deltaField = 0;
};

class LocateState {
 public:
  // The sample centre on the motor scale (mm); NotSetValue until the sample is centred.
  double SampleCenter() const { return sampleCenter_.load(); }
  void SetSampleCenter(double mm) { sampleCenter_.store(mm); }

  // The bottom found by the last touchdown, until the next DC row's comment takes it.
  void SetPendingTouchdown(double mm) { pendingTouchdown_.store(mm); }
  double TakePendingTouchdown() { return pendingTouchdown_.exchange(config::NotSetValue); }
  double PendingTouchdown() const { return pendingTouchdown_.load(); }

  // The data row recording the last centring, until someone writes it (empty: none). Setting it
  // also makes it the last data row.
  void SetPendingLocateRow(const std::string& row);
  std::string TakePendingLocateRow();
  std::string PendingLocateRow() const;
  void ClearPendingLocateRow() { SetPendingLocateRow(std::string()); }

  // The last row a run or a centring produced.
  void SetLastDataRow(const std::string& row);
  std::string LastDataRow() const;

  void SetReferences(const RecentreReferences& references);
  RecentreReferences References() const;

  void SetAutoCenter(const AutoCenterSetup& setup);
  AutoCenterSetup AutoCenter() const;

 private:
  std::atomic<double> sampleCenter_{config::NotSetValue};
  std::atomic<double> pendingTouchdown_{config::NotSetValue};
  mutable std::mutex mutex_;
  std::string pendingLocateRow_;
  std::string lastDataRow_;
  RecentreReferences references_;
  AutoCenterSetup autoCenter_;
};

}  // namespace sorbex::locate

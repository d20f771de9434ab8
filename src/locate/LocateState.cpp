/*
 * One mutex guards the two rows and the two set-up structs. Each accessor copies under the lock,
 * so every thread reads a consistent value, while the centre and the pending touchdown use the
 * header's atomics.
 */
#include "locate/LocateState.h"

namespace sorbex::locate {

void LocateState::SetPendingLocateRow(const std::string& row) {
  std::lock_guard lock(mutex_);
  pendingLocateRow_ = row;
  // An empty row clears the pending row but keeps the last data row as it was.
  if (!row.empty()) lastDataRow_ = row;
}

std::string LocateState::TakePendingLocateRow() {
  std::lock_guard lock(mutex_);
  std::string row;
  // The swap leaves the pending row empty, so however many threads call this, only one of them
  // gets the row.
  row.swap(pendingLocateRow_);
  return row;
}

std::string LocateState::PendingLocateRow() const {
  std::lock_guard lock(mutex_);
  return pendingLocateRow_;
}

void LocateState::SetLastDataRow(const std::string& row) {
  std::lock_guard lock(mutex_);
  lastDataRow_ = row;
}

std::string LocateState::LastDataRow() const {
  std::lock_guard lock(mutex_);
  return lastDataRow_;
}

void LocateState::SetReferences(const RecentreReferences& references) {
  std::lock_guard lock(mutex_);
  references_ = references;
}

RecentreReferences LocateState::References() const {
  std::lock_guard lock(mutex_);
  return references_;
}

void LocateState::SetAutoCenter(const AutoCenterSetup& setup) {
  std::lock_guard lock(mutex_);
  autoCenter_ = setup;
}

AutoCenterSetup LocateState::AutoCenter() const {
  std::lock_guard lock(mutex_);
  return autoCenter_;
}

}  // namespace sorbex::locate

/*
 * Walks a list of scan fields with a 1-based index. AdvancePast moves it on while the present
 * value has reached the next field in the sweep's direction.
 */
#include "runs/ScanFieldCursor.h"

namespace sorbex::runs {

std::optional<double> ScanFieldCursor::Next() const {
  if (next_ < 1 || next_ > static_cast<int>(fields_.size())) return std::nullopt;
  return fields_[static_cast<std::size_t>(next_ - 1)];
}

bool ScanFieldCursor::Reached(double present, bool up) const {
  const std::optional<double> next = Next();
  if (!next) return false;
  return up ? present >= *next : present <= *next;
}

void ScanFieldCursor::AdvancePast(double present, bool up) {
  while (Reached(present, up)) ++next_;
}

}  // namespace sorbex::runs

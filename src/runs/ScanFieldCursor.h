#pragma once
// The scan fields a sweep records at (a field or temperature list) and the next one still ahead,
// counted from 1. Past the last one nothing more is recorded for the target: the cursor never
// reads outside its list.
#include <optional>
#include <utility>
#include <vector>

namespace sorbex::runs {

class ScanFieldCursor {
 public:
  explicit ScanFieldCursor(std::vector<double> fields = {}) : fields_(std::move(fields)) {}

  // fActiveScanFieldN: 1 for the first scan field, size() + 1 once every one was passed.
  int Index() const { return next_; }
  void Reset() { next_ = 1; }
  // The next scan field, or none past the last.
  std::optional<double> Next() const;
  // True when present has reached the next scan field in the sweep's direction.
  bool Reached(double present, bool up) const;
  // Moves past every scan field that present has already passed in the sweep's direction.
  void AdvancePast(double present, bool up);

 private:
  std::vector<double> fields_;
  int next_ = 1;
};

}  // namespace sorbex::runs

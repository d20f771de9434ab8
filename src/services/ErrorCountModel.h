#pragma once
// The error count window: a counter shown as the number and one space, and the counted lines.
// User-interface thread only.
#include <string>
#include <vector>

namespace sorbex::services {

class ErrorCountModel {
 public:
  ErrorCountModel() { ResetCount(); }
  // An empty text is ignored. Shows the window when it is hidden.
  void AddError(const std::string& s);
  // Also the window's "Reset" button.
  void ResetCount();

  const std::string& CounterText() const { return counter_; }
  int Count() const { return count_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

 private:
  int count_ = 0;
  std::string counter_;
  std::vector<std::string> lines_;
  bool visible_ = false;
};

}  // namespace sorbex::services

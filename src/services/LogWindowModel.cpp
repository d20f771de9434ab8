/*
 * Keeps the lines the two log windows show, each model behind its own mutex so any thread may
 * append while a window copies the lines out.
 */
#include "services/LogWindowModel.h"

namespace sorbex::services {

void LogWindowModel::Append(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
  // Trimming waits until there are 301 lines, then drops the first 100 at once, leaving 201.
  if (lines_.size() > kMaxLines) lines_.erase(lines_.begin(), lines_.begin() + kDropLines);
}

std::vector<std::string> LogWindowModel::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

std::size_t LogWindowModel::LineCount() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

// Trimming to 25 before the push keeps at most 26 lines.
void DebugLogWindowModel::Append(const std::string& line) {
  std::lock_guard lock(mutex_);
  while (lines_.size() > kKeptBeforeAppend) lines_.pop_front();
  lines_.push_back(line);
}

std::vector<std::string> DebugLogWindowModel::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

}  // namespace sorbex::services

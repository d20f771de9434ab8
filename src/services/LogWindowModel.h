#pragma once
// What the status log window and the debug log window hold; the windows only render it.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sorbex::services {

// The status log window: at most 300 lines; past that its first 100 go.
class LogWindowModel {
 public:
  static constexpr std::size_t kMaxLines = 300;
  static constexpr std::size_t kDropLines = 100;

  explicit LogWindowModel(std::string caption = {}) : caption_(std::move(caption)) {}
  const std::string& Caption() const { return caption_; }
  void Append(const std::string& line);
  std::vector<std::string> Lines() const;
  std::size_t LineCount() const;

 private:
  std::string caption_;
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

// The debug log window: about the last 26 trace lines. Trace lines come from any thread.
class DebugLogWindowModel {
 public:
  static constexpr std::size_t kKeptBeforeAppend = 25;

  explicit DebugLogWindowModel(std::string caption = {}) : caption_(std::move(caption)) {}
  const std::string& Caption() const { return caption_; }
  void Append(const std::string& line);
  std::vector<std::string> Lines() const;

 private:
  std::string caption_;
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

}  // namespace sorbex::services

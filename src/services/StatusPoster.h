#pragma once
// A worker thread's status lines to the main window: posted, and a text equal to the one posted
// last is dropped when less than 1000 ms have passed since that post.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Dispatcher.h"

namespace sorbex::services {

class StatusPoster {
 public:
  static constexpr std::int64_t kRepeatMs = 1000;

  StatusPoster(platform::Dispatcher& dispatcher, platform::WindowHandle window)
      : dispatcher_(dispatcher), window_(window) {}
  // Any thread. True when the line was posted.
  bool Post(int level, const std::string& text);

 private:
  platform::Dispatcher& dispatcher_;
  const platform::WindowHandle window_;
  std::mutex mutex_;
  std::string lastText_;
  std::optional<std::int64_t> lastMs_;
};

}  // namespace sorbex::services

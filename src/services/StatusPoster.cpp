/*
 * Drops repeats of the last text, then posts the status line.
 */
#include "services/StatusPoster.h"

#include "services/StatusMessages.h"
#include "platform/Services.h"

namespace sorbex::services {

bool StatusPoster::Post(int level, const std::string& text) {
  const std::int64_t now = platform::MsClock();
  {
    std::lock_guard lock(mutex_);
    // A dropped line keeps the old time: posts at 0 and 1000 both go, and one at 600 does not.
    if (lastMs_ && text == lastText_ && now - *lastMs_ < kRepeatMs) return false;
    lastText_ = text;
    lastMs_ = now;
  }
  return PostStatus(dispatcher_, window_, level, text);
}

}  // namespace sorbex::services

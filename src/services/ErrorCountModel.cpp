/*
 * Counts non-empty error texts and keeps each with the time of day; the counter text is the count
 * and a space, "3 " after three errors.
 */
#include "services/ErrorCountModel.h"

#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::services {

void ErrorCountModel::AddError(const std::string& s) {
  if (s.empty()) return;
  ++count_;
  counter_ = std::to_string(count_) + " ";
  lines_.push_back(platform::FormatTimeOfDay(platform::ProcessClock().WallNow()) + " " + s);
  visible_ = true;
}

void ErrorCountModel::ResetCount() {
  count_ = 0;
  counter_ = "0 ";
  lines_.clear();
}

}  // namespace sorbex::services

/*
 * A ConfigReporter that stores each status, error box and warning box in the order received, in
 * public vectors. Tests can then compare the exact messages and levels a loader produced.
 */
#pragma once
// A reporter that remembers what the operator would have seen.
#include <string>
#include <utility>
#include <vector>

#include "config/ConfigReporter.h"

namespace sorbex::config {

class RecordingReporter final : public ConfigReporter {
 public:
  void Status(int level, const std::string& text) override { statuses.emplace_back(level, text); }
  void ErrorBox(const std::string& text) override { errorBoxes.push_back(text); }
  void WarningBox(const std::string& text) override { warningBoxes.push_back(text); }

  std::vector<std::pair<int, std::string>> statuses;
  std::vector<std::string> errorBoxes;
  std::vector<std::string> warningBoxes;
};

}  // namespace sorbex::config

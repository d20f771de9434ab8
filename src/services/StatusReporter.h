#pragma once
// The configuration reader's messages as the option shows them: status lines and task-modal boxes.
#include "config/ConfigReporter.h"
#include "services/StatusLine.h"
#include "platform/Prompts.h"

namespace sorbex::services {

class StatusReporter final : public config::ConfigReporter {
 public:
  StatusReporter(StatusLine& statusLine, platform::Prompts& prompts) : statusLine_(statusLine), prompts_(prompts) {}
  void Status(int level, const std::string& text) override { statusLine_.ShowStatus(level, text); }
  void ErrorBox(const std::string& text) override;
  void WarningBox(const std::string& text) override;

 private:
  StatusLine& statusLine_;
  platform::Prompts& prompts_;
};

}  // namespace sorbex::services

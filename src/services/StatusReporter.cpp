/*
 * Shows the configuration reader's error and warning boxes as OK-only prompts captioned by their
 * kind; the answer is ignored.
 */
#include "services/StatusReporter.h"

namespace sorbex::services {

using platform::PromptButtons;
using platform::PromptKind;

void StatusReporter::ErrorBox(const std::string& text) {
  prompts_.Ask(PromptKind::Error, platform::PromptKindCaption(PromptKind::Error), text, PromptButtons::Ok);
}

void StatusReporter::WarningBox(const std::string& text) {
  prompts_.Ask(PromptKind::Warning, platform::PromptKindCaption(PromptKind::Warning), text, PromptButtons::Ok);
}

}  // namespace sorbex::services

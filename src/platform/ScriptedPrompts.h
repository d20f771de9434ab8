#pragma once
// Prompts answered from a script, recording every question, for tests and unattended runs.
#include <deque>
#include <mutex>
#include <variant>

#include "platform/Prompts.h"

namespace sorbex::platform {

struct PromptRecord {
  bool choice = false;  // Choose rather than Ask
  PromptKind kind = PromptKind::Information;
  PromptButtons buttons = PromptButtons::Ok;
  std::string caption;
  std::string text;
  std::vector<std::string> buttonTexts;  // Choose only
  int answer = 0;                        // the PromptAnswer or the chosen index
};

class ScriptedPrompts final : public Prompts {
 public:
  PromptAnswer Ask(PromptKind kind, const std::string& caption, const std::string& text,
                   PromptButtons buttons) override;
  int Choose(const std::string& caption, const std::string& text,
             const std::vector<std::string>& buttons) override;

  // Answers are taken in order; when none is queued, Ask answers the box's affirmative button
  // (OK or Yes) and Choose the first button, unless the defaults are changed.
  void QueueAnswer(PromptAnswer answer);
  void QueueChoice(int index);
  void SetDefaultAffirmative(bool affirmative);

  std::vector<PromptRecord> Records() const;
  void ClearRecords();

 private:
  mutable std::mutex mutex_;
  std::deque<std::variant<PromptAnswer, int>> script_;
  bool affirmative_ = true;
  std::vector<PromptRecord> records_;
};

}  // namespace sorbex::platform

/*
 * Answers prompts from one queue of scripted replies and records every question with its answer.
 * Ask and Choose each pop the front entry whatever its type, so replies must be queued in the
 * order the questions come. An entry of the wrong type is spent and the default is used. Each call
 * holds the one mutex.
 */
#include "platform/ScriptedPrompts.h"

namespace sorbex::platform {

const char* PromptKindCaption(PromptKind kind) {
  switch (kind) {
    case PromptKind::Warning: return "Warning";
    case PromptKind::Error: return "Error";
    case PromptKind::Information: return "Information";
    case PromptKind::Confirm: return "Confirm";
  }
  return "";
}

namespace {

PromptAnswer DefaultAnswer(PromptButtons buttons, bool affirmative) {
  switch (buttons) {
    case PromptButtons::Ok: return PromptAnswer::Ok;
    case PromptButtons::OkCancel: return affirmative ? PromptAnswer::Ok : PromptAnswer::Cancel;
    case PromptButtons::YesNo: return affirmative ? PromptAnswer::Yes : PromptAnswer::No;
  }
  return PromptAnswer::Closed;
}

}  // namespace

PromptAnswer ScriptedPrompts::Ask(PromptKind kind, const std::string& caption, const std::string& text,
                                  PromptButtons buttons) {
  std::lock_guard lock(mutex_);
  PromptAnswer answer = DefaultAnswer(buttons, affirmative_);
  if (!script_.empty()) {
    // An index queued by QueueChoice is consumed here but ignored, leaving the default answer.
    if (const auto* scripted = std::get_if<PromptAnswer>(&script_.front())) answer = *scripted;
    script_.pop_front();
  }
  // The answer is kept as its enum's integer, in the same field that Choose uses for an index.
  records_.push_back(PromptRecord{false, kind, buttons, caption, text, {}, static_cast<int>(answer)});
  return answer;
}

int ScriptedPrompts::Choose(const std::string& caption, const std::string& text,
                            const std::vector<std::string>& buttons) {
  std::lock_guard lock(mutex_);
  // With no buttons the default is -1, as if the box were closed.
  int answer = buttons.empty() ? -1 : 0;
  if (!script_.empty()) {
    if (const auto* scripted = std::get_if<int>(&script_.front())) answer = *scripted;
    script_.pop_front();
  }
  // An index past the end reads as closed: 3 queued for two buttons gives -1.
  if (answer >= static_cast<int>(buttons.size())) answer = -1;
  records_.push_back(
      PromptRecord{true, PromptKind::Information, PromptButtons::Ok, caption, text, buttons, answer});
  return answer;
}

void ScriptedPrompts::QueueAnswer(PromptAnswer answer) {
  std::lock_guard lock(mutex_);
  script_.emplace_back(answer);
}

void ScriptedPrompts::QueueChoice(int index) {
  std::lock_guard lock(mutex_);
  script_.emplace_back(index);
}

void ScriptedPrompts::SetDefaultAffirmative(bool affirmative) {
  std::lock_guard lock(mutex_);
  affirmative_ = affirmative;
}

std::vector<PromptRecord> ScriptedPrompts::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

void ScriptedPrompts::ClearRecords() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace sorbex::platform

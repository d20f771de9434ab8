#pragma once
// Message boxes and button choices that the operator must answer.
#include <string>
#include <vector>

namespace sorbex::platform {

enum class PromptKind { Warning, Error, Information, Confirm };
enum class PromptButtons { Ok, OkCancel, YesNo };
enum class PromptAnswer { Ok, Cancel, Yes, No, Closed };

class Prompts {
 public:
  virtual ~Prompts() = default;
  // A task-modal message box; Closed when the box was closed without a button.
  virtual PromptAnswer Ask(PromptKind kind, const std::string& caption, const std::string& text,
                           PromptButtons buttons) = 0;
  // A choice among custom buttons: the index of the one chosen, -1 when closed.
  virtual int Choose(const std::string& caption, const std::string& text,
                     const std::vector<std::string>& buttons) = 0;
};

// Caption texts of the four kinds, as the desktop shows them.
const char* PromptKindCaption(PromptKind kind);

}  // namespace sorbex::platform

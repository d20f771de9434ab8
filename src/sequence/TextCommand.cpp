/*
 * Keeps a command's parameter text exactly as given, so it is written back and shown unchanged,
 * and provides a command class that creates such commands and refuses to run them.
 */
#include "sequence/TextCommand.h"

namespace sorbex::sequence {

int TextCommand::ParseCommandString(const std::string& cmd) {
  params_ = cmd;
  return 0;
}

TextCommandClass::TextCommandClass(std::string name, std::string displayName, std::int32_t defaultHandle,
                                   std::function<void(const std::string&)> refuse)
    : name_(std::move(name)), displayName_(std::move(displayName)), defaultHandle_(defaultHandle), refuse_(std::move(refuse)) {}

// A copyOf of any other command type gives a fresh command with the class's handle and names.
std::unique_ptr<TSequenceCmd> TextCommandClass::Create(const TSequenceCmd* copyOf) const {
  if (copyOf != nullptr) {
    if (const auto* same = dynamic_cast<const TextCommand*>(copyOf)) return same->Copy();
  }
  return std::make_unique<TextCommand>(defaultHandle_, name_, displayName_);
}

int TextCommandClass::RunSeqCmd(const std::string&) {
  if (refuse_) refuse_(name_);
  return 1;
}

}  // namespace sorbex::sequence

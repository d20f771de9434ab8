#pragma once
// Swallows what the operator would see; a message is never empty.
#include <cstdlib>
#include <string>

#include "config/ConfigReporter.h"

class NullReporter final : public sorbex::config::ConfigReporter {
 public:
  void Status(int, const std::string& text) override { Check(text); }
  void ErrorBox(const std::string& text) override { Check(text); }
  void WarningBox(const std::string& text) override { Check(text); }
  int messages = 0;

 private:
  void Check(const std::string& text) {
    if (text.empty()) std::abort();
    ++messages;
  }
};

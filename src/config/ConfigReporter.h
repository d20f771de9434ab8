#pragma once
// Where the configuration reader and writer send what the operator must see: status lines and
// message boxes. The option supplies the main window's status line and its prompts.
#include <string>

namespace sorbex::config {

class ConfigReporter {
 public:
  virtual ~ConfigReporter() = default;
  virtual void Status(int level, const std::string& text) = 0;
  virtual void ErrorBox(const std::string& text) = 0;
  virtual void WarningBox(const std::string& text) = 0;
};

// The part of a path after its last folder separator, as the reader's messages name a file.
std::string BaseFileName(const std::string& path);

}  // namespace sorbex::config

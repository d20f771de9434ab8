#pragma once
// A record of every typed lookup made on this thread while a recorder is alive: which key was
// asked for, what the list held and what the target became. The configuration check of the
// command line prints it; the option itself never keeps one.
#include <optional>
#include <string>
#include <vector>

namespace sorbex::config {

class ConfigList;

struct ConfigLookup {
  const ConfigList* list = nullptr;
  std::string key;
  std::optional<std::string> text;  // the value found, empty when the key is there without one
  bool taken = false;               // the value converted and replaced the target
  bool hasDefault = false;          // a Get reader (true) or an Override reader (false)
  std::string result;               // the target afterwards, as text
};

class ConfigLookupRecorder {
 public:
  // At most one recorder per thread; a nested one takes over until it ends.
  ConfigLookupRecorder();
  ~ConfigLookupRecorder();
  ConfigLookupRecorder(const ConfigLookupRecorder&) = delete;
  ConfigLookupRecorder& operator=(const ConfigLookupRecorder&) = delete;

  const std::vector<ConfigLookup>& Lookups() const { return lookups_; }

  // Whether a recorder is alive on this thread; the readers then call Note.
  static bool Active();
  static void Note(ConfigLookup lookup);

 private:
  ConfigLookupRecorder* previous_;
  std::vector<ConfigLookup> lookups_;
};

}  // namespace sorbex::config

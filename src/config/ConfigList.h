#pragma once
// A parsed configuration: one entry per key line, "SECTION:KEY=VALUE" (or "KEY=VALUE" before the
// first section), each with a mark that says nobody has asked for it yet.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorbex::config {

struct ConfigEntry {
  std::string text;  // as stored: [section ":"] key "=" value
  bool unread = true;

  std::string_view Name() const;   // the part before the first "="
  std::string_view Value() const;  // the part after it
};

class ConfigList {
 public:
  void Clear() { entries_.clear(); }
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  const std::vector<ConfigEntry>& Entries() const { return entries_; }

  // Appends name "=" value, unread. Module calibration lists are built this way.
  void Add(std::string_view name, std::string_view value);

  // The value of the first entry whose name equals key ignoring case; that entry counts as read.
  // Later entries of the same name are never found.
  std::optional<std::string> Find(std::string_view key);
  // The same without marking the entry read.
  std::optional<std::string> Peek(std::string_view key) const;

  // Clears every mark still set and returns those entries' texts, in order.
  std::vector<std::string> TakeUnread();

 private:
  std::vector<ConfigEntry> entries_;
};

// Typed readers: the target takes the default, then the key's value when the list is not empty,
// the key is found, its value is not empty and it converts (a string always converts).
void GetConfigInteger(ConfigList& list, std::string_view key, int& target, int defaultValue);
void GetConfigFloat(ConfigList& list, std::string_view key, double& target, double defaultValue);
void GetConfigString(ConfigList& list, std::string_view key, std::string& target, std::string_view defaultValue);

// The same without a default: the target keeps its value unless the key gives a valid one.
void OverrideConfigInteger(ConfigList& list, std::string_view key, int& target);
void OverrideConfigFloat(ConfigList& list, std::string_view key, double& target);
void OverrideConfigString(ConfigList& list, std::string_view key, std::string& target);

}  // namespace sorbex::config

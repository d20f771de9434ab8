/*
 * Stores entries as whole "name=value" texts, each with a read mark. Find clears the mark of the
 * first case-insensitive match, so TakeUnread later returns only the entries no reader asked for.
 * Every typed reader goes through Read, which looks the key up and converts the text into the
 * target. While a ConfigLookupRecorder is alive on this thread, Read also notes the key, the raw
 * value and the final target.
 */
#include "config/ConfigList.h"

#include "config/ConfigLookupLog.h"
#include "platform/TextCodec.h"

namespace sorbex::config {

using platform::EqualsIgnoreCase;

std::string_view ConfigEntry::Name() const {
  const std::string_view all(text);
  // Without an '=' the whole text is the name, because substr with npos takes everything.
  return all.substr(0, all.find('='));
}

std::string_view ConfigEntry::Value() const {
  const std::string_view all(text);
  const std::size_t eq = all.find('=');
  // This is everything after the first '=', so a value may itself contain '='. A text with no '='
  // has an empty value.
  return eq == std::string_view::npos ? std::string_view() : all.substr(eq + 1);
}

void ConfigList::Add(std::string_view name, std::string_view value) {
  std::string text(name);
  text += '=';
  text += value;
  entries_.push_back(ConfigEntry{std::move(text), true});
}

std::optional<std::string> ConfigList::Find(std::string_view key) {
  for (ConfigEntry& entry : entries_) {
    if (EqualsIgnoreCase(entry.Name(), key)) {
      entry.unread = false;
      return std::string(entry.Value());
    }
  }
  return std::nullopt;
}

std::optional<std::string> ConfigList::Peek(std::string_view key) const {
  for (const ConfigEntry& entry : entries_) {
    if (EqualsIgnoreCase(entry.Name(), key)) return std::string(entry.Value());
  }
  return std::nullopt;
}

// A second call returns nothing until new entries are added, because each returned entry is now
// marked read.
std::vector<std::string> ConfigList::TakeUnread() {
  std::vector<std::string> texts;
  for (ConfigEntry& entry : entries_) {
    if (entry.unread) {
      entry.unread = false;
      texts.push_back(entry.text);
    }
  }
  return texts;
}

namespace {

// The key's value when the list holds it with a non-empty value.
std::optional<std::string> Lookup(ConfigList& list, std::string_view key, std::optional<std::string>& found) {
  if (list.Empty()) return std::nullopt;
  found = list.Find(key);
  // found keeps an empty value for the record, but an empty value is not used, so the target keeps
  // its default or its earlier value.
  if (!found || found->empty()) return std::nullopt;
  return found;
}

std::string AsText(int v) { return std::to_string(v); }
std::string AsText(double v) { return platform::FormatG(v); }
std::string AsText(const std::string& v) { return v; }

template <typename T, typename Convert>
void Read(ConfigList& list, std::string_view key, T& target, bool hasDefault, Convert convert) {
  std::optional<std::string> found;
  bool taken = false;
  // A failed conversion leaves target untouched, since ToInteger and ToFloat assign only on
  // success.
  if (auto text = Lookup(list, key, found)) taken = convert(*text, target);
  // The record is made after conversion, so result shows the target's final value.
  if (!ConfigLookupRecorder::Active()) return;
  ConfigLookupRecorder::Note(ConfigLookup{&list, std::string(key), std::move(found), taken, hasDefault, AsText(target)});
}

bool ToInteger(const std::string& text, int& target) {
  const auto value = platform::ParseInt32(text);
  if (value) target = *value;
  return value.has_value();
}

bool ToFloat(const std::string& text, double& target) {
  const auto value = platform::ParseDouble(text);
  if (value) target = *value;
  return value.has_value();
}

bool ToString(const std::string& text, std::string& target) {
  target = text;
  return true;
}

}  // namespace

void GetConfigInteger(ConfigList& list, std::string_view key, int& target, int defaultValue) {
  // The default is set first, so it stands when the list is empty, the key is absent, its value is
  // empty or it fails to convert.
  target = defaultValue;
  Read(list, key, target, true, ToInteger);
}

void GetConfigFloat(ConfigList& list, std::string_view key, double& target, double defaultValue) {
  target = defaultValue;
  Read(list, key, target, true, ToFloat);
}

void GetConfigString(ConfigList& list, std::string_view key, std::string& target, std::string_view defaultValue) {
  target = std::string(defaultValue);
  Read(list, key, target, true, ToString);
}

void OverrideConfigInteger(ConfigList& list, std::string_view key, int& target) { Read(list, key, target, false, ToInteger); }

void OverrideConfigFloat(ConfigList& list, std::string_view key, double& target) { Read(list, key, target, false, ToFloat); }

void OverrideConfigString(ConfigList& list, std::string_view key, std::string& target) {
  Read(list, key, target, false, ToString);
}

}  // namespace sorbex::config

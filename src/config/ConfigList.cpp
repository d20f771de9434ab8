#include "config/ConfigList.h"

#include "platform/TextCodec.h"

namespace sorbex::config {

using platform::EqualsIgnoreCase;

std::string_view ConfigEntry::Name() const {
  const std::string_view all(text);
  return all.substr(0, all.find('='));
}

std::string_view ConfigEntry::Value() const {
  const std::string_view all(text);
  const std::size_t eq = all.find('=');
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
std::optional<std::string> Lookup(ConfigList& list, std::string_view key) {
  if (list.Empty()) return std::nullopt;
  auto value = list.Find(key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace

void GetConfigInteger(ConfigList& list, std::string_view key, int& target, int defaultValue) {
  target = defaultValue;
  OverrideConfigInteger(list, key, target);
}

void GetConfigFloat(ConfigList& list, std::string_view key, double& target, double defaultValue) {
  target = defaultValue;
  OverrideConfigFloat(list, key, target);
}

void GetConfigString(ConfigList& list, std::string_view key, std::string& target, std::string_view defaultValue) {
  target = std::string(defaultValue);
  OverrideConfigString(list, key, target);
}

void OverrideConfigInteger(ConfigList& list, std::string_view key, int& target) {
  if (auto text = Lookup(list, key)) {
    if (auto value = platform::ParseInt32(*text)) target = *value;
  }
}

void OverrideConfigFloat(ConfigList& list, std::string_view key, double& target) {
  if (auto text = Lookup(list, key)) {
    if (auto value = platform::ParseDouble(*text)) target = *value;
  }
}

void OverrideConfigString(ConfigList& list, std::string_view key, std::string& target) {
  if (auto text = Lookup(list, key)) target = std::move(*text);
}

}  // namespace sorbex::config

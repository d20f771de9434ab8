#include "platform/MemorySettingsStore.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace sorbex::platform {

std::string ExpandEnvironment(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('%', i);
    const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    const std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value != nullptr) {
      out += value;
      i = close + 1;
    } else {
      out += '%';
      i = open + 1;
    }
  }
  return out;
}

MemorySettingsStore::Id MemorySettingsStore::MakeId(Hive hive, const std::string& key, const std::string& name) {
  return {static_cast<int>(hive), ToUpperAscii(key), ToUpperAscii(name)};
}

std::optional<StoredValue> MemorySettingsStore::Read(Hive hive, const std::string& key,
                                                     const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(MakeId(hive, key, name));
  if (it == values_.end()) return std::nullopt;
  return it->second.value;
}

bool MemorySettingsStore::Write(Hive hive, const std::string& key, const std::string& name,
                                const StoredValue& value) {
  std::lock_guard lock(mutex_);
  auto [it, inserted] = values_.try_emplace(MakeId(hive, key, name), Entry{key, name, value});
  const std::optional<Entry> previous = inserted ? std::nullopt : std::optional<Entry>(it->second);
  it->second.value = value;
  if (Persist(hive)) return true;
  if (previous) {
    it->second = *previous;
  } else {
    values_.erase(it);
  }
  return false;
}

bool MemorySettingsStore::Remove(Hive hive, const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(MakeId(hive, key, name));
  if (it == values_.end()) return false;
  Entry previous = it->second;
  values_.erase(it);
  if (Persist(hive)) return true;
  values_.emplace(MakeId(hive, key, name), std::move(previous));
  return false;
}

std::vector<std::string> MemorySettingsStore::ValueNames(Hive hive, const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  const std::string upper = ToUpperAscii(key);
  for (const auto& [id, entry] : values_) {
    if (std::get<0>(id) == static_cast<int>(hive) && std::get<1>(id) == upper) names.push_back(entry.name);
  }
  return names;
}

namespace {

std::string DefaultFile(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string UserDefault() {
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.config/sorbex/user.store";
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// Reads a quoted text at s[pos]; pos ends after the closing quote.
std::optional<std::string> Unquote(const std::string& s, std::size_t& pos) {
  if (pos >= s.size() || s[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\') {
      if (++pos >= s.size()) return std::nullopt;
      c = s[pos];
      if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
      else if (c != '\\' && c != '"') return std::nullopt;
    }
    out += c;
  }
  return std::nullopt;
}

}  // namespace

FileSettingsStore::FileSettingsStore()
    : FileSettingsStore(DefaultFile("SORBEX_MACHINE_STORE", "/etc/sorbex/machine.store"),
                        DefaultFile("SORBEX_USER_STORE", UserDefault())) {}

FileSettingsStore::FileSettingsStore(std::string machineFile, std::string userFile)
    : machineFile_(std::move(machineFile)), userFile_(std::move(userFile)) {
  Load(Hive::Machine);
  Load(Hive::User);
}

std::string FileSettingsStore::Serialize(const std::vector<Entry>& entries) {
  std::string out = "; Sorbex settings store\n";
  std::string currentKey;
  bool first = true;
  for (const Entry& e : entries) {
    if (first || ToUpperAscii(e.key) != ToUpperAscii(currentKey)) {
      out += "\n[" + e.key + "]\n";
      currentKey = e.key;
      first = false;
    }
    out += Quote(e.name) + "=";
    switch (e.value.type) {
      case StoredValue::Type::Integer32: out += "dword:" + FormatHex(e.value.integer, 8); break;
      case StoredValue::Type::Text: out += Quote(e.value.text); break;
      case StoredValue::Type::ExpandableText: out += "expand:" + Quote(e.value.text); break;
    }
    out += "\n";
  }
  return out;
}

std::optional<std::vector<FileSettingsStore::Entry>> FileSettingsStore::Parse(const std::string& text) {
  std::vector<Entry> entries;
  std::istringstream in(text);
  std::string line;
  std::string key;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[' && t.back() == ']') {
      key = t.substr(1, t.size() - 2);
      continue;
    }
    std::size_t pos = 0;
    auto name = Unquote(t, pos);
    if (!name || key.empty() || pos >= t.size() || t[pos] != '=') return std::nullopt;
    const std::string rest = t.substr(pos + 1);
    StoredValue value;
    std::size_t p = 0;
    if (rest.rfind("dword:", 0) == 0) {
      auto v = ParseHex32(rest.substr(6));
      if (!v) return std::nullopt;
      value = StoredValue::Integer(*v);
    } else if (rest.rfind("expand:", 0) == 0) {
      p = 7;
      auto s = Unquote(rest, p);
      if (!s || p != rest.size()) return std::nullopt;
      value = StoredValue::Expandable(*s);
    } else {
      auto s = Unquote(rest, p);
      if (!s || p != rest.size()) return std::nullopt;
      value = StoredValue::String(*s);
    }
    entries.push_back(Entry{key, *name, value});
  }
  return entries;
}

void FileSettingsStore::Load(Hive hive) {
  std::ifstream in(FileOf(hive), std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  // A damaged store reads as empty rather than half-read; the file stays for inspection.
  auto entries = Parse(buffer.str());
  if (!entries) return;
  std::lock_guard lock(mutex_);
  for (auto& e : *entries) values_[MakeId(hive, e.key, e.name)] = std::move(e);
}

bool FileSettingsStore::Persist(Hive hive) {
  std::vector<Entry> entries;
  for (const auto& [id, entry] : values_) {
    if (std::get<0>(id) == static_cast<int>(hive)) entries.push_back(entry);
  }
  const std::string& file = FileOf(hive);
  std::error_code ec;
  const auto parent = std::filesystem::path(file).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  return WriteFileAtomically(file, Serialize(entries));
}

}  // namespace sorbex::platform

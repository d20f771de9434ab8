/*
 * Keeps settings values in a map keyed by hive and case-folded key and name; FileSettingsStore
 * backs each hive with a text file of [key] sections and "name"=value lines. Both files are read
 * at construction. Each Write or Remove then takes a file lock, rereads the file, applies the
 * single change, writes the whole file back atomically and reloads that hive's cache from what was
 * written. Problems are collected as operator messages, each reported once, for TakeProblems to
 * hand out.
 */
#include "platform/MemorySettingsStore.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/BoundedFile.h"
#include "platform/FileLock.h"
#include "platform/TextCodec.h"

namespace sorbex::platform {

// Replaces each %NAME% with the environment variable NAME, so "%HOME%/x" gives "/home/u/x" when
// HOME is "/home/u".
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
  // Keys and names compare case-insensitively in ASCII: "Foo" and "FOO" name the same value.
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
  // try_emplace keeps the key and name spelling of the first write; a later write with other
  // casing changes only the value.
  values_.try_emplace(MakeId(hive, key, name), Entry{key, name, value}).first->second.value = value;
  return true;
}

bool MemorySettingsStore::Remove(Hive hive, const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  return values_.erase(MakeId(hive, key, name)) > 0;
}

std::vector<std::string> MemorySettingsStore::ValueNames(Hive hive, const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  const std::string upper = ToUpperAscii(key);
  for (const auto& [id, entry] : values_) {
    // Names come in the order of their upper-cased ids, spelled as stored.
    if (std::get<0>(id) == static_cast<int>(hive) && std::get<1>(id) == upper) names.push_back(entry.name);
  }
  return names;
}

namespace {

std::string DefaultFile(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  // An unset or empty variable falls back to the default path.
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string UserDefault() {
  const char* home = std::getenv("HOME");
  // Without HOME the user file goes under the working directory.
  return std::string(home != nullptr ? home : ".") + "/.config/sorbex/user.store";
}

// Escapes backslash, quote, newline and carriage return so any text fits on one quoted line;
// Unquote reverses it.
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

void SkipBlanks(const std::string& s, std::size_t& pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// One trimmed '"name"=value' line under key; blanks around "=" are allowed.
std::optional<MemorySettingsStore::Entry> ParseValueLine(const std::string& t, const std::string& key) {
  std::size_t pos = 0;
  auto name = Unquote(t, pos);
  SkipBlanks(t, pos);
  // A value line before any [key] section is rejected, as is one with no quoted name or no '='.
  if (!name || key.empty() || pos >= t.size() || t[pos] != '=') return std::nullopt;
  ++pos;
  SkipBlanks(t, pos);
  const std::string rest = t.substr(pos);
  StoredValue value;
  std::size_t p = 0;
  // Three forms: "dword:" with hex digits, "expand:" with quoted text, or plain quoted text;
  // anything after the closing quote makes the line bad.
  if (rest.rfind("dword:", 0) == 0) {
    auto v = ParseHex32(rest.substr(6));
    if (!v) return std::nullopt;
    value = StoredValue::Integer(*v);
  } else if (rest.rfind("expand:", 0) == 0) {
    p = 7;
    auto text = Unquote(rest, p);
    if (!text || p != rest.size()) return std::nullopt;
    value = StoredValue::Expandable(*text);
  } else {
    auto text = Unquote(rest, p);
    if (!text || p != rest.size()) return std::nullopt;
    value = StoredValue::String(*text);
  }
  return MemorySettingsStore::Entry{key, *name, value};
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
    // A section header is written whenever the key changes, compared case-insensitively; entries
    // with one key must be adjacent to share a section, which Change ensures by passing them in id
    // order.
    if (first || ToUpperAscii(e.key) != ToUpperAscii(currentKey)) {
      out += "\n[" + e.key + "]\n";
      currentKey = e.key;
      first = false;
    }
    out += Quote(e.name) + "=";
    switch (e.value.type) {
      // Integers go out as eight hex digits, which ParseHex32 reads back.
      case StoredValue::Type::Integer32: out += "dword:" + FormatHex(e.value.integer, 8); break;
      case StoredValue::Type::Text: out += Quote(e.value.text); break;
      case StoredValue::Type::ExpandableText: out += "expand:" + Quote(e.value.text); break;
    }
    out += "\n";
  }
  return out;
}

FileSettingsStore::Parsed FileSettingsStore::Parse(const std::string& text) {
  Parsed parsed;
  std::string key;
  std::size_t number = 0;
  // Line numbers count from 1 over every line, blanks and comments included, so they match an
  // editor's.
  for (const std::string& raw : SplitLines(SkipByteOrderMark(text))) {
    const std::string t = Trim(raw);
    ++number;
    if (t.empty() || t[0] == ';') continue;
    // A bracketed line starts a section; its inner text, not trimmed again, is the key for the
    // lines below.
    if (t.front() == '[' && t.back() == ']') {
      key = t.substr(1, t.size() - 2);
      continue;
    }
    if (auto entry = ParseValueLine(t, key)) {
      parsed.entries.push_back(std::move(*entry));
    } else {
      parsed.badLines.push_back(number);
    }
  }
  return parsed;
}

void FileSettingsStore::Problem(const std::string& text) {
  // reported_ is never cleared, so a message already taken by TakeProblems is not repeated.
  // Callers hold mutex_.
  if (reported_.insert(text).second) problems_.push_back(text);
}

std::vector<std::string> FileSettingsStore::TakeProblems() {
  std::lock_guard lock(mutex_);
  return std::exchange(problems_, {});
}

FileSettingsStore::Parsed FileSettingsStore::ReadFile(Hive hive, bool& usable) {
  const std::string& file = FileOf(hive);
  std::string text;
  const ReadFileResult read = ReadBoundedFile(file, text);
  // A missing file is usable and simply empty; any other read failure makes the hive unusable.
  usable = read || read.error == ReadFileError::Missing;
  if (!usable) {
    Problem("The settings store " + read.reason + "; no setting is read from it or saved to it");
    return {};
  }
  Parsed parsed = Parse(text);
  if (!parsed.badLines.empty()) {
    // Bad lines make the file unusable for saving, but entries from the good lines are still
    // returned.
    usable = false;
    const std::size_t count = parsed.badLines.size();
    Problem("The settings store " + file + " cannot be read at line " + std::to_string(parsed.badLines.front()) +
            (count > 1 ? " (and " + std::to_string(count - 1) + " more lines)" : std::string()) +
            "; it is left as it is and no setting is saved to it until it is mended");
  }
  return parsed;
}

void FileSettingsStore::Load(Hive hive) {
  std::lock_guard lock(mutex_);
  bool usable = false;
  // What could be read is kept even from a damaged file.
  for (Entry& e : ReadFile(hive, usable).entries) values_[MakeId(hive, e.key, e.name)] = std::move(e);
}

bool FileSettingsStore::Write(Hive hive, const std::string& key, const std::string& name, const StoredValue& value) {
  std::lock_guard lock(mutex_);
  return Change(hive, key, name, value);
}

bool FileSettingsStore::Remove(Hive hive, const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  return Change(hive, key, name, std::nullopt);
}

bool FileSettingsStore::Change(Hive hive, const std::string& key, const std::string& name,
                               const std::optional<StoredValue>& value) {
  const std::string& file = FileOf(hive);
  std::error_code ec;
  const auto parent = std::filesystem::path(file).parent_path();
  // Errors creating the directory are ignored here; a missing directory then surfaces as a lock
  // failure.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // The lock lives in its own file: the store itself is replaced by a rename on every change.
  const FileLock fileLock(file + ".lock");
  // FileLock waits with its default timeout; on failure neither the file nor the cache is touched.
  if (!fileLock.Locked()) {
    Problem("The settings store " + file + " cannot be changed: " + fileLock.Reason());
    return false;
  }
  // Another process may have changed the file since it was loaded: change only this value.
  bool usable = false;
  Parsed parsed = ReadFile(hive, usable);
  // A file that cannot be read or has bad lines is not overwritten, so its content is not lost.
  if (!usable) return false;
  std::map<Id, Entry> current;
  for (Entry& e : parsed.entries) current[MakeId(hive, e.key, e.name)] = std::move(e);
  const Id id = MakeId(hive, key, name);
  if (value) {
    current.try_emplace(id, Entry{key, name, *value}).first->second.value = *value;
  } else if (current.erase(id) == 0) {
    values_.erase(id);
    return false;
  }
  std::vector<Entry> entries;
  for (const auto& [entryId, entry] : current) entries.push_back(entry);
  // The cache changes only after the file is written, so a failed write leaves both as they were.
  if (!WriteFileAtomically(file, Serialize(entries))) {
    Problem("Unable to write the settings store " + file);
    return false;
  }
  // The hive's cache is replaced by the file's content, so values other processes wrote since
  // loading show here too; with the hive's entries erased first, merge moves every entry of
  // current.
  std::erase_if(values_, [&](const auto& item) { return std::get<0>(item.first) == static_cast<int>(hive); });
  values_.merge(current);
  return true;
}

}  // namespace sorbex::platform

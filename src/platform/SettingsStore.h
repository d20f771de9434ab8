#pragma once
// The registry stand-in: typed values under keys, in a per-machine and a per-user store.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorbex::platform {

enum class Hive { Machine, User };

struct StoredValue {
  enum class Type { Integer32, Text, ExpandableText };
  Type type = Type::Text;
  std::uint32_t integer = 0;
  std::string text;

  static StoredValue Integer(std::uint32_t v) { return {Type::Integer32, v, {}}; }
  static StoredValue String(std::string s) { return {Type::Text, 0, std::move(s)}; }
  static StoredValue Expandable(std::string s) { return {Type::ExpandableText, 0, std::move(s)}; }
  bool operator==(const StoredValue&) const = default;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Keys and value names compare case-insensitively; keys use "\" between levels.
  virtual std::optional<StoredValue> Read(Hive hive, const std::string& key, const std::string& name) const = 0;
  // False when the value could not be stored.
  virtual bool Write(Hive hive, const std::string& key, const std::string& name, const StoredValue& value) = 0;
  virtual bool Remove(Hive hive, const std::string& key, const std::string& name) = 0;
  virtual std::vector<std::string> ValueNames(Hive hive, const std::string& key) const = 0;
  // What went wrong with the store's own files since the last call, in the operator's words; each
  // problem is handed out once.
  virtual std::vector<std::string> TakeProblems() { return {}; }
};

// Expands %NAME% from the environment, as an expandable text is read; unknown names stay as written.
std::string ExpandEnvironment(const std::string& text);

}  // namespace sorbex::platform

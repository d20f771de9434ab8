#pragma once
// Settings store kept in memory, optionally backed by one file per hive.
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/SettingsStore.h"

namespace sorbex::platform {

class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<StoredValue> Read(Hive hive, const std::string& key, const std::string& name) const override;
  bool Write(Hive hive, const std::string& key, const std::string& name, const StoredValue& value) override;
  bool Remove(Hive hive, const std::string& key, const std::string& name) override;
  std::vector<std::string> ValueNames(Hive hive, const std::string& key) const override;

  struct Entry {
    std::string key;   // as first written
    std::string name;  // as first written
    StoredValue value;
  };

 protected:
  using Id = std::tuple<int, std::string, std::string>;  // hive, upper-cased key and name
  static Id MakeId(Hive hive, const std::string& key, const std::string& name);

  mutable std::mutex mutex_;
  std::map<Id, Entry> values_;
};

// The store in two documented text files (see docs/SETTINGS_STORE.md). SORBEX_MACHINE_STORE and
// SORBEX_USER_STORE name the files; they default to /etc/sorbex/machine.store and
// $HOME/.config/sorbex/user.store.
//
// Several processes may share the files: a change re-reads its file under an advisory lock
// (flock on the file + ".lock") and alters only its own value. A file with lines that do not
// parse is never written over: what could be read is kept, the problem is reported once, and
// changes to that hive fail until the file is mended.
class FileSettingsStore final : public MemorySettingsStore {
 public:
  FileSettingsStore();
  FileSettingsStore(std::string machineFile, std::string userFile);

  bool Write(Hive hive, const std::string& key, const std::string& name, const StoredValue& value) override;
  bool Remove(Hive hive, const std::string& key, const std::string& name) override;
  std::vector<std::string> TakeProblems() override;

  const std::string& FileOf(Hive hive) const { return hive == Hive::Machine ? machineFile_ : userFile_; }

  struct Parsed {
    std::vector<Entry> entries;       // the lines that parsed
    std::vector<std::size_t> badLines;  // 1-based numbers of those that did not
  };
  // Text form of one hive; Parse reads it back. Both are exposed for tests.
  static std::string Serialize(const std::vector<Entry>& entries);
  static Parsed Parse(const std::string& text);

 private:
  void Load(Hive hive);
  // Sets (value given) or removes one value in the hive's file, then takes the file's values as
  // the hive's. Lock held.
  bool Change(Hive hive, const std::string& key, const std::string& name, const std::optional<StoredValue>& value);
  // Reads and parses the hive's file; usable is false (the problem noted) when the file must not
  // be written over. Lock held.
  Parsed ReadFile(Hive hive, bool& usable);
  void Problem(const std::string& text);

  std::string machineFile_;
  std::string userFile_;
  std::vector<std::string> problems_;
  std::set<std::string> reported_;
};

}  // namespace sorbex::platform

#pragma once
// Settings store kept in memory, optionally backed by one file per hive.
#include <map>
#include <mutex>
#include <tuple>

#include "platform/SettingsStore.h"

namespace sorbex::platform {

class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<StoredValue> Read(Hive hive, const std::string& key, const std::string& name) const override;
  bool Write(Hive hive, const std::string& key, const std::string& name, const StoredValue& value) override;
  bool Remove(Hive hive, const std::string& key, const std::string& name) override;
  std::vector<std::string> ValueNames(Hive hive, const std::string& key) const override;

 protected:
  struct Entry {
    std::string key;   // as first written
    std::string name;  // as first written
    StoredValue value;
  };
  using Id = std::tuple<int, std::string, std::string>;  // hive, upper-cased key and name
  static Id MakeId(Hive hive, const std::string& key, const std::string& name);
  // Called with the lock held after every change.
  virtual bool Persist(Hive) { return true; }

  mutable std::mutex mutex_;
  std::map<Id, Entry> values_;
};

// The store in two documented text files (see docs/SETTINGS_STORE.md). SORBEX_MACHINE_STORE and
// SORBEX_USER_STORE name the files; they default to /etc/sorbex/machine.store and
// $HOME/.config/sorbex/user.store.
class FileSettingsStore final : public MemorySettingsStore {
 public:
  FileSettingsStore();
  FileSettingsStore(std::string machineFile, std::string userFile);

  const std::string& FileOf(Hive hive) const { return hive == Hive::Machine ? machineFile_ : userFile_; }
  // Text form of one hive; Parse reads it back. Both are exposed for tests.
  static std::string Serialize(const std::vector<Entry>& entries);
  static std::optional<std::vector<Entry>> Parse(const std::string& text);

 private:
  void Load(Hive hive);
  bool Persist(Hive hive) override;

  std::string machineFile_;
  std::string userFile_;
};

}  // namespace sorbex::platform

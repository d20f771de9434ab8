/*
 * Builds the option's two settings-store paths from its short name and reads or writes values
 * there. Install switches come as 32-bit integers from the per-machine configuration key;
 * preference texts go to and from the per-user preferences key.
 */
#include "services/RegistryValues.h"

namespace sorbex::services {

using platform::Hive;
using platform::StoredValue;

std::string ConfigurationKey(const OptionNames& names) {
  return "SOFTWARE\\Ostrel\\" + names.shortName + "\\Configuration";
}

std::string PreferencesKey(const OptionNames& names) { return "SOFTWARE\\Ostrel\\" + names.shortName + "\\Preferences"; }

std::uint32_t ReadConfigurationInteger(const platform::SettingsStore& store, const OptionNames& names,
                                       const std::string& name) {
  const auto value = store.Read(Hive::Machine, ConfigurationKey(names), name);
  // A missing value and a value of any other type both read as 0, so each install switch defaults
  // to off.
  if (!value || value->type != StoredValue::Type::Integer32) return 0;
  return value->integer;
}

InstallRegistryValues ReadInstallRegistryValues(const platform::SettingsStore& store, const OptionNames& names) {
  InstallRegistryValues v;
  v.showInstallDialog = ReadConfigurationInteger(store, names, kShowInstallDialog) != 0;
  v.enableMhMtDialogs = ReadConfigurationInteger(store, names, kEnableMhMtDialogs) != 0;
  return v;
}

Preferences::Preferences(platform::SettingsStore& store, const OptionNames& names)
    : store_(store), key_(PreferencesKey(names)) {}

std::optional<std::string> Preferences::Read(const std::string& name) const {
  const auto value = store_.Read(Hive::User, key_, name);
  // Only an integer is turned away; a value of any other type gives its text.
  if (!value || value->type == StoredValue::Type::Integer32) return std::nullopt;
  return value->text;
}

bool Preferences::Write(const std::string& name, const std::string& value) {
  // Every preference is stored as a string, whatever it holds.
  return store_.Write(Hive::User, key_, name, StoredValue::String(value));
}

}  // namespace sorbex::services

#pragma once
// The option's two keys in the settings store: per-machine configuration (only read) and the
// operator's per-user preferences.
#include <cstdint>
#include <optional>
#include <string>

#include "services/OptionNames.h"
#include "platform/SettingsStore.h"

namespace sorbex::services {

inline constexpr const char* kShowInstallDialog = "ShowInstallDialog";
inline constexpr const char* kEnableMhMtDialogs = "EnableMhMtDialogs";
inline constexpr const char* kDatafileLocation = "DatafileLocation";
inline constexpr const char* kMapfileLocation = "MapfileLocation";
inline constexpr const char* kSampleOffset = "SampleOffset";
inline constexpr const char* kCenterPosition = "CenterPosition";

std::string ConfigurationKey(const OptionNames& names);  // per machine
std::string PreferencesKey(const OptionNames& names);    // per user

struct InstallRegistryValues {
  bool showInstallDialog = false;
  bool enableMhMtDialogs = false;
};

// Only a 32-bit integer counts; a missing value or one of another type reads as 0.
std::uint32_t ReadConfigurationInteger(const platform::SettingsStore& store, const OptionNames& names,
                                       const std::string& name);
InstallRegistryValues ReadInstallRegistryValues(const platform::SettingsStore& store, const OptionNames& names);

// The per-user preference texts; an integer value reads as absent. The key comes into being with its
// first value.
class Preferences {
 public:
  Preferences(platform::SettingsStore& store, const OptionNames& names);
  std::optional<std::string> Read(const std::string& name) const;
  // False when the store could not keep the value.
  bool Write(const std::string& name, const std::string& value);

 private:
  platform::SettingsStore& store_;
  std::string key_;
};

}  // namespace sorbex::services

#pragma once
// The option's folders and files, found from the host's installation. Every folder ends with the
// separator.
#include <string>

#include "services/OptionNames.h"
#include "platform/SettingsStore.h"

namespace sorbex::services {

inline constexpr char kFolderSeparator = '/';

struct OptionFolders {
  std::string base;
  std::string option;
  std::string system;
  std::string calibration;
  std::string logFiles;
  std::string wizards;
  std::string settingsFile;
  std::string defaultDataFile;
  std::string libraryPath;  // the option library's path as the operator sees it
  std::string statusLog;
  std::string debugLog;
  std::string setupDiagram;
};

// The default base folder of a family, used when the host's installation does not name one.
std::string DefaultBaseFolder(PlatformFamily family);
// The host's executable name under whose App Paths entry its folder is registered.
std::string HostExecutable(PlatformFamily family);
// Where that entry lives in the per-machine store (value "Path").
std::string AppPathsKey(PlatformFamily family);

// The base folder from an App Paths "Path" value: the host's own folder name is cut off (after the
// last separator, when that lies after the first character); the result always ends with the
// separator.
std::string BaseFolderFromAppPath(const std::string& path);

// Every name from a base folder.
OptionFolders BuildFolders(const std::string& baseFolder, const OptionNames& names);

// Folder discovery at installation: the App Paths "Path" of the family's host when it is a plain
// string, else the family's default.
OptionFolders DiscoverFolders(PlatformFamily family, const OptionNames& names, const platform::SettingsStore& store);

}  // namespace sorbex::services

/*
 * Works out the option's folders and file paths. The base folder comes from the host's App Paths
 * "Path" value in the per-machine store, or else from the family's default, and BuildFolders
 * derives every other name from it. Families without a case of their own, None included, share the
 * Kelvra folder and executable.
 */
#include "services/OptionFolders.h"

namespace sorbex::services {

std::string DefaultBaseFolder(PlatformFamily family) {
  switch (family) {
    case PlatformFamily::Tamrix:
      return "/opt/ZvTamrix/";
    case PlatformFamily::Brenvo:
      return "/opt/ZvBrenvo/";
    case PlatformFamily::Kelvra:
    case PlatformFamily::None:
      break;
  }
  return "/opt/ZvKelvra/";
}

std::string HostExecutable(PlatformFamily family) {
  switch (family) {
    case PlatformFamily::Tamrix:
      return "TAMRIX.EXE";
    case PlatformFamily::Brenvo:
      return "BRENVO.EXE";
    case PlatformFamily::Kelvra:
    case PlatformFamily::None:
      break;
  }
  return "KELVRAHOST.EXE";
}

std::string AppPathsKey(PlatformFamily family) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + HostExecutable(family);
}

std::string BaseFolderFromAppPath(const std::string& path) {
  std::string base = path;
  const std::size_t last = base.rfind(kFolderSeparator);
  // "/opt/Zv/host" keeps "/opt/Zv/". A separator only at index 0, as in "/host", cuts nothing, and
  // the step below turns it into "/host/".
  if (last != std::string::npos && last > 0) base.resize(last + 1);
  // A value without a separator after its first character is a folder on its own: without the
  // separator every name built on it would run into the next one.
  if (!base.empty() && base.back() != kFolderSeparator) base += kFolderSeparator;
  return base;
}

// The base folder is used as given, so it must already end with the separator. "/opt/ZvKelvra/"
// with short name "SORBEXII" gives the status log
// "/opt/ZvKelvra/SORBEXII/LogFiles/SORBEXIILog.txt".
OptionFolders BuildFolders(const std::string& baseFolder, const OptionNames& names) {
  OptionFolders f;
  const std::string sep(1, kFolderSeparator);
  f.base = baseFolder;
  f.option = baseFolder + names.shortName + sep;
  f.system = f.option + "System" + sep;
  f.calibration = f.option + "Calibration" + sep;
  f.logFiles = f.option + "LogFiles" + sep;
  f.wizards = f.option + "Wizards" + sep;
  f.settingsFile = f.system + (names.vantorMode ? "vantor.ini" : "sorbexII.ini");
  f.defaultDataFile = f.logFiles + names.shortName + "default.dat";
  f.libraryPath = f.system + names.shortName + ".dll";
  f.statusLog = f.logFiles + names.shortName + "Log.txt";
  f.debugLog = f.logFiles + names.shortName + "DebugLog.txt";
  f.setupDiagram = f.system + "SorbexHelper.pdf";
  return f;
}

OptionFolders DiscoverFolders(PlatformFamily family, const OptionNames& names, const platform::SettingsStore& store) {
  std::string base = DefaultBaseFolder(family);
  const auto path = store.Read(platform::Hive::Machine, AppPathsKey(family), "Path");
  // Only a non-empty plain text value counts. A missing value, an expandable or numeric value, or
  // empty text keeps the family default.
  if (path && path->type == platform::StoredValue::Type::Text && !path->text.empty()) {
    base = BaseFolderFromAppPath(path->text);
  }
  return BuildFolders(base, names);
}

}  // namespace sorbex::services

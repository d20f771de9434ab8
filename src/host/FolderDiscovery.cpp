#include <string>

#include "host/OptionNames.h"
#include "platform/Services.h"

namespace sorbex::host {

// The host's base folder: the App Paths value of its executable, less the host's own folder.
std::string DiscoverBaseFolder(PlatformFamily family) {
  std::string exe = "KELVRAHOST.EXE";
  std::string fallback = "/opt/ZvKelvra/";
  if (family == PlatformFamily::Tamrix) {
    exe = "TAMRIX.EXE";
    fallback = "/opt/ZvTamrix/";
  } else if (family == PlatformFamily::Brenvo) {
    exe = "BRENVO.EXE";
    fallback = "/opt/ZvBrenvo/";
  }
  const auto value = platform::Services::Get().settings().Read(
      platform::Hive::Machine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exe, "Path");
  if (!value || value->type != platform::StoredValue::Type::Text) return fallback;
  std::string path = value->text;
  const auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) path.resize(slash + 1);
  return path;
}

}  // namespace sorbex::host

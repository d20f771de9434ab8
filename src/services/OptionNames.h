#pragma once
// The names the option presents itself under (the dilution-refrigerator variant has its own), and
// the platform family of the host program.
#include <string>

namespace sorbex::services {

enum class PlatformFamily { None = 0, Kelvra = 1, Tamrix = 2, Brenvo = 3 };

struct OptionNames {
  bool vantorMode = false;
  std::string shortName;    // "SORBEXII" / "VANTOR": folders, files, registry keys
  std::string displayName;  // "SORBEX II" / "VANTOR": captions and status lines
  std::string caption;      // display name + " Option"
  std::string aboutMenu;    // "&Help,About &" + display name
  std::string byApp;        // "BYAPP," + display name + ",1.0,1.2" (Vantor ",1.0,1.0")

  static OptionNames For(bool vantorMode);
};

// From the host program's name: lower-cased, cut before the first ".exe".
PlatformFamily FamilyFromProgramName(const std::string& programName);
// The ProgID of the family's automation object.
std::string HostProgId(PlatformFamily family);

}  // namespace sorbex::services

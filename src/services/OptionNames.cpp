/*
 * Derives the option's names from the Vantor mode, and maps the host program's name to a platform
 * family and its automation ProgID. An unknown family gets the Kelvra ProgID.
 */
#include "services/OptionNames.h"

#include <cctype>

namespace sorbex::services {

OptionNames OptionNames::For(bool vantorMode) {
  OptionNames n;
  n.vantorMode = vantorMode;
  n.shortName = vantorMode ? "VANTOR" : "SORBEXII";
  n.displayName = vantorMode ? "VANTOR" : "SORBEX II";
  n.caption = n.displayName + " Option";
  n.aboutMenu = "&Help,About &" + n.displayName;
  n.byApp = "BYAPP," + n.displayName + (vantorMode ? ",1.0,1.0" : ",1.0,1.2");
  return n;
}

PlatformFamily FamilyFromProgramName(const std::string& programName) {
  std::string name;
  // Casting through unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char c : programName) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "KelvraHost.EXE" becomes "kelvrahost". A name with a folder in front, such as "/x/tamrix.exe",
  // matches no family and yields None.
  if (const auto exe = name.find(".exe"); exe != std::string::npos) name.resize(exe);
  if (name == "kelvrahost") return PlatformFamily::Kelvra;
  if (name == "tamrix") return PlatformFamily::Tamrix;
  if (name == "brenvo") return PlatformFamily::Brenvo;
  return PlatformFamily::None;
}

std::string HostProgId(PlatformFamily family) {
  switch (family) {
    case PlatformFamily::Tamrix: return "ZV.MERIDAN.TAMRIX.1";
    case PlatformFamily::Brenvo: return "ZV.MERIDAN.BRENVO.1";
    case PlatformFamily::Kelvra:
    case PlatformFamily::None: break;
  }
  return "ZV.MERIDAN.KELVRA.1";
}

}  // namespace sorbex::services

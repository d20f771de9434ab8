#pragma once
// The option's names, which differ in the dilution-refrigerator variant.
#include <string>

namespace sorbex::host {

enum class PlatformFamily { None = 0, Kelvra = 1, Tamrix = 2, Brenvo = 3 };

struct OptionNames {
  bool vantorMode = false;
  std::string shortName;    // "SORBEXII" / "VANTOR": folders, files, registry keys
  std::string displayName;  // "SORBEX II" / "VANTOR": captions and status lines

  static OptionNames For(bool vantorMode);
};

}  // namespace sorbex::host

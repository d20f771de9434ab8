/*
 * Builds the option's name set, taking the VANTOR names when vantorMode is set.
 */
#include "host/OptionNames.h"

namespace sorbex::host {

OptionNames OptionNames::For(bool vantorMode) {
  if (vantorMode) return OptionNames{true, "VANTOR", "VANTOR"};
  return OptionNames{false, "SORBEXII", "SORBEX II"};
}

}  // namespace sorbex::host

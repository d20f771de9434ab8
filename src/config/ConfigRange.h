#pragma once
// A pair of configuration limits that must leave something between them.
#include <string>

#include "config/ConfigReporter.h"

namespace sorbex::config {

// True (and reported at status level 1, naming the file and both entries) when min lies above
// max: such a range refuses every value, so the caller keeps its defaults for both.
bool RefuseEmptyRange(const std::string& fileName, const std::string& minKey, double min, const std::string& maxKey,
                      double max, ConfigReporter& report);

}  // namespace sorbex::config

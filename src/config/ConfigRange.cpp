/*
 * Refuses a limit pair only when the minimum exceeds the maximum. Equal limits pass, so 5 and 5
 * returns false, while 5 and 2 is reported and returns true.
 */
#include "config/ConfigRange.h"

#include "platform/TextCodec.h"

namespace sorbex::config {

bool RefuseEmptyRange(const std::string& fileName, const std::string& minKey, double min, const std::string& maxKey,
                      double max, ConfigReporter& report) {
  if (min <= max) return false;
  report.Status(1, BaseFileName(fileName) + " Invalid entry: " + minKey + "=" + platform::FormatG(min) + " is above " +
                       maxKey + "=" + platform::FormatG(max) + ", using the defaults for both");
  return true;
}

}  // namespace sorbex::config

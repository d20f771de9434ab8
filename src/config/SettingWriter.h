#pragma once
// Writing one key of the settings file, keeping the previous file as ".bak".
#include <string>
#include <string_view>

#include "config/ConfigReporter.h"

namespace sorbex::config {

inline constexpr int kWriteOk = 0;
inline constexpr int kWriteNoFileName = 1;
inline constexpr int kWriteBadText = 2;     // a line break in the key or value, or a bad key
inline constexpr int kWriteUnreadable = 3;  // the file exists but could not be read
inline constexpr int kWriteFailed = 4;      // the backup or the new file could not be written

// Replaces the first line whose key (the trimmed text before "=", comments aside) equals key
// ignoring case by key "=" value, or appends that line. The new content goes to a temporary file
// that is flushed and renamed into place; the previous file is kept as fileName + ".bak". On any
// failure the file is left as it was, the failure is reported (status level 1) and the result is
// not kWriteOk.
int WriteSetting(const std::string& fileName, std::string_view key, std::string_view value, ConfigReporter& report);

}  // namespace sorbex::config

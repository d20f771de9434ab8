#pragma once
// The one line grammar of the settings file and the hardware configuration files, and the report
// of keys that nothing asked for.
#include <string>
#include <string_view>

#include "config/ConfigList.h"
#include "config/ConfigReporter.h"

namespace sorbex::config {

inline constexpr int kParseOk = 0;
inline constexpr int kParseNoFileName = 1;
inline constexpr int kParseNoFile = 2;
inline constexpr int kParseInvalidLine = 3;

// Clears list, then reads the file into it. Invalid lines are reported one by one (status level
// 1 and an error box) and reading goes on; the valid lines stay in the list.
int ParseConfigFile(const std::string& fileName, ConfigList& list, ConfigReporter& report);
// The same on a text already loaded; fileName only names the file in messages.
int ParseConfigText(std::string_view text, const std::string& fileName, ConfigList& list, ConfigReporter& report);

// Reports every entry still unread as a misspelled or duplicate key (status level 1), then one
// warning box with the count when there are any. Returns the count; the marks are cleared.
int CheckUnreadKeys(const std::string& fileName, ConfigList& list, ConfigReporter& report);

// Reads a whole regular file; false when there is none or it cannot be read.
bool ReadTextFile(const std::string& path, std::string& text);

}  // namespace sorbex::config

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
inline constexpr int kParseUnreadable = 4;  // exists, but cannot be read as lines (the reason is reported)

// Clears list, then reads the file into it. Invalid lines are reported one by one (status level
// 1 and an error box) and reading goes on; the valid lines stay in the list. A file that is not a
// regular file, is larger than 16 MiB, is UTF-16 or binary, or ends its lines in carriage returns
// alone is refused whole, its reason reported at status level 1. A UTF-8 byte-order mark is skipped.
int ParseConfigFile(const std::string& fileName, ConfigList& list, ConfigReporter& report);
// The same on a text already loaded; fileName only names the file in messages.
int ParseConfigText(std::string_view text, const std::string& fileName, ConfigList& list, ConfigReporter& report);

// Reports every entry still unread as a misspelled or duplicate key (status level 1), then one
// warning box with the count when there are any. Returns the count; the marks are cleared.
int CheckUnreadKeys(const std::string& fileName, ConfigList& list, ConfigReporter& report);

// Reads a whole regular file of at most 16 MiB; false when there is none or it cannot be read.
bool ReadTextFile(const std::string& path, std::string& text);

// A line as messages show it: longer lines are cut, saying so, so one bad line cannot flood the
// status line or a message box.
inline constexpr std::size_t kShownLineLimit = 200;
std::string ShownLine(std::string_view line);

}  // namespace sorbex::config

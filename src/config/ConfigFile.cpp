#include "config/ConfigFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace sorbex::config {

std::string BaseFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadTextFile(const std::string& path, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return false;
  text = std::move(content).str();
  return true;
}

int ParseConfigFile(const std::string& fileName, ConfigList& list, ConfigReporter& report) {
  list.Clear();
  if (fileName.empty()) return kParseNoFileName;
  std::string text;
  if (!ReadTextFile(fileName, text)) return kParseNoFile;
  return ParseConfigText(text, fileName, list, report);
}

int ParseConfigText(std::string_view text, const std::string& fileName, ConfigList& list, ConfigReporter& report) {
  list.Clear();
  int result = kParseOk;
  std::string section;
  bool inSection = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    std::string_view body = raw.substr(0, raw.find(';'));  // a ";" ends the line's meaning
    const std::string line = platform::Trim(body);
    if (line.empty()) continue;

    // A section line needs a "[" before its "]": a value may hold a "]" of its own.
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open + 1) {
      section = line.substr(open + 1, close - open - 1);
      inSection = true;
      continue;
    }

    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      const std::string message = BaseFileName(fileName) + " Invalid line: " + std::string(raw);
      report.Status(1, message);
      report.ErrorBox(message);
      result = kParseInvalidLine;
      continue;
    }
    std::string name = platform::Trim(std::string_view(line).substr(0, eq));
    if (inSection) name = section + ":" + name;
    list.Add(name, platform::Trim(std::string_view(line).substr(eq + 1)));
  }
  return result;
}

int CheckUnreadKeys(const std::string& fileName, ConfigList& list, ConfigReporter& report) {
  const std::string base = BaseFileName(fileName);
  const std::vector<std::string> unread = list.TakeUnread();
  for (const std::string& entry : unread) {
    report.Status(1, base + " Misspelled or duplicate key in line: " + entry);
  }
  const int count = static_cast<int>(unread.size());
  if (count > 0) report.WarningBox(platform::Format("%s has %d errors.", base, count));
  return count;
}

}  // namespace sorbex::config
